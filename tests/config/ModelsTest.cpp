/*
 * Tests the fixed model catalogue. For each of the three type numbers it checks the name, the
 * code, whether records are downloaded, and two firmware file names. It also checks the fallbacks
 * for numbers that match no model. ReportedModelName is tested on a device's padded code and
 * software text, and VirtualDefaultModel is tested as well. The tests only read global lookup
 * functions and share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/Models.h"

namespace {

// One row of expected catalogue values; codeFile and codeImage are the names CodeFileName and
// DecodedImageName must return.
struct ModelCase {
    int type;
    std::string name;
    std::string code;
    bool downloads;
    std::string codeFile;
    std::string codeImage;
};

// Only KOVAN has downloads set to true, matching RecordModelNames below.
const std::vector<ModelCase> kCases = {
    {1, "MIRAX", "Q7301", false, "SUGdefaultscf_MIRAX.txt", "RAZEncryptioninformation_MIRAX"},
    {2, "ZET", "Q7302", false, "SUGdefaultscf_ZET.txt", "RAZEncryptioninformation_ZET"},
    {3, "KOVAN", "Q7303", true, "SUGdefaultscf_KOVAN.txt", "RAZEncryptioninformation_KOVAN"},
};

TEST(Models, EachModelTypeHasItsNameCodeDownloadAndFirmwareFiles) {
    // Comparing the size first means a catalogue entry not listed in kCases makes the test fail.
    ASSERT_EQ(Models().size(), kCases.size());
    for (const ModelCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // ModelNamed must return this same pointer (checked below), so both lookups point into one
        // shared catalogue rather than into copies.
        const ModelDescription* model = ModelOfType(c.type);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->Type, c.type);
        EXPECT_EQ(model->Name, c.name);
        EXPECT_EQ(model->Code, c.code);
        EXPECT_EQ(ModelTypeName(c.type), c.name);
        EXPECT_EQ(ModelTypeOf(c.name), c.type);
        EXPECT_EQ(ModelTypeOf(c.code), c.type);
        EXPECT_EQ(ModelNamed(c.name), model);
        EXPECT_EQ(DownloadsRecords(c.name), c.downloads);
        EXPECT_EQ(CodeFileName(c.type), c.codeFile);
        EXPECT_EQ(DecodedImageName(c.type), c.codeImage);
    }
}

TEST(Models, ANumberThatIsNoModelHasNoNameAndTheFirmwareFilesOfNoModel) {
    // These numbers are just outside 1 to 3 (0 and 4), plus far values (255) and a negative one
    // (-1).
    for (const int type : {0, 4, 255, -1}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ModelOfType(type), nullptr);
        EXPECT_EQ(ModelTypeName(type), "");
        // Numbers with no model get the file names without the _NAME suffix.
        EXPECT_EQ(CodeFileName(type), "SUGdefaultscf.txt");
        EXPECT_EQ(DecodedImageName(type), "RAZEncryptioninformation");
    }
}

TEST(Models, OnlyTheExactNameOfAModelThatKeepsRecordsIsDownloaded) {
    // The match is exact and case sensitive, with no trimming. KOVAN's own code Q7303 and the
    // longer "KOVAN2" are both refused.
    for (const std::string name : {"KOVAN ", " KOVAN", "kovan", "Q7303", "KOVAN2", "", "ZETA"}) {
        EXPECT_FALSE(DownloadsRecords(name)) << '"' << name << '"';
    }
    EXPECT_EQ(RecordModelNames(), "KOVAN");
}

TEST(Models, AReportNamesItsModelByCodeAndAZetCodeWithSoftware2IsAKovan) {
    struct Case {
        std::string code;
        std::string software;
        std::string expected;
    };
    // Codes are padded to ten characters with blanks, as a device reports them. Q7302 becomes
    // KOVAN with software 201005 but stays ZET with 101005, "3" or an empty text. An unknown code
    // comes back unchanged, and an empty code gives an empty name.
    const std::vector<Case> cases = {
        {"Q7301     ", "201005", "MIRAX"},
        {"Q7302     ", "101005", "ZET"},
        {"Q7302     ", "201005", "KOVAN"},
        {"Q7302     ", "", "ZET"},
        {"Q7302     ", "3", "ZET"},
        {"Q7303     ", "101005", "KOVAN"},
        {"Q7301-ZET ", "201005", "MIRAX"},  // the code is tested before the name
        {"XYZ1234567", "201005", "XYZ1234567"},
        {"", "2", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportedModelName(c.code, c.software), c.expected)
            << '"' << c.code << "\" \"" << c.software << '"';
    }
}

TEST(Models, AVirtualBreathalyserIsAKovanUnlessToldOtherwise) {
    // VirtualDefaultModel returns the KOVAN entry, with code Q7303.
    EXPECT_EQ(VirtualDefaultModel().Code, "Q7303");
    EXPECT_EQ(VirtualDefaultModel().Name, "KOVAN");
}

}  // namespace
