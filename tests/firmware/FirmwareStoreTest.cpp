// The firmware store: the web download run over the list file, the loads from
// the store and the factory copies, and the settings window's two actions.

#include <gtest/gtest.h>

#include <map>

#include "firmware/CodeFile.h"
#include "firmware/FirmwareFileIo.h"
#include "firmware/FirmwareFixture.h"
#include "firmware/FirmwareStore.h"

namespace {

// Good code files of each model (family without offset), told apart by version.
std::string GoodFile(const std::string& model, const std::string& version = "2.01.006") {
    // Both sum arguments get the same value, so the file passes the sum check that the loads and
    // downloads below run; only the second line is replaced, so two files of one model differ just
    // by version.
    auto lines = CodeFile(model, "46", "46", "AT24", {"@1100", "12 34", "q"});
    lines[1] = "Firmware Version:" + version;
    std::string text;
    // Every line, the last one included, ends in CRLF, and the tests compare whole texts against
    // this exact string.
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}
// Differs from GoodFile only in its second sum argument, so the file fails the sum check and is
// rejected by both downloads and loads.
std::string BadSumFile(const std::string& model) {
    std::string text;
    for (const auto& l : CodeFile(model, "46", "47", "AT24", {"@1100", "12 34", "q"}))
        text += l + "\r\n";
    return text;
}

// These texts are compared for exact equality with the UI log, so they must match the program's
// messages character for character, including the fullwidth exclamation marks.
const char* kChecking = "Checking for updates, please waiting......";
const char* kNoInternet =
    "Unable to connect to Internet, or cannot access a BREVALON web site\uFF01";
const char* kListMissing = "System file not found.";
const char* kServerUnreachable = "Unable to access the BREVALON server\uFF01";
const char* kAllDownloaded = "Successfully download all fimrwares on the BREVALON server!";

// The list file is read from the program folder's settings; downloads land in the data folder's
// updates subfolder, and filed copies go straight into the data folder.
class WebDownloadRun : public FirmwareFixture {
  protected:
    void WriteList(const std::string& text) {
        WriteFile(paths.ProgramFolder / "settings" / "website.ini", text);
    }
    std::filesystem::path Updates() const { return paths.DataFolder / "updates"; }
    std::filesystem::path Store(const char* name) const { return paths.DataFolder / name; }
};

// Each entry is filed under the model its content names, not its list name: Q7303 becomes the
// KOVAN file and Q7301 the MIRAX file.
TEST_F(WebDownloadRun, FetchesChecksAndFilesEveryEntryByItsOwnModel) {
    WriteList(
        "[MAINWEBSITE]\nServer=http://fw.test/\na.txt=http://fw.test/a\n"
        "b.txt=http://fw.test/b\n[end]\n");
    web.files = {{"http://fw.test/a", GoodFile("Q7303")}, {"http://fw.test/b", GoodFile("Q7301")}};
    EXPECT_TRUE(UpdateBrevalonfirmwareFromWebsite(s));
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{kChecking, kAllDownloaded}));
    // The download target takes its name from the entry's key, inside the updates folder.
    EXPECT_EQ(web.targets.front(), Updates() / "a.txt");
    EXPECT_EQ(ReadFile(Store("SUGdefaultscf_KOVAN.txt")), GoodFile("Q7303"));
    EXPECT_EQ(ReadFile(Store("SUGdefaultscf_MIRAX.txt")), GoodFile("Q7301"));
    EXPECT_EQ(CurrentFirmwareOf(s).ModelType, 1);  // the last file of the list is current
}

// With a header line present, the line right after it is skipped unread, so entry a is never
// requested and only b is fetched.
TEST_F(WebDownloadRun, TheLineRightAfterTheHeaderIsNeverRead) {
    WriteList("[MAINWEBSITE]\na.txt=http://fw.test/a\nb.txt=http://fw.test/b\n[end]\n");
    web.files = {{"http://fw.test/a", GoodFile("Q7303")}, {"http://fw.test/b", GoodFile("Q7301")}};
    EXPECT_TRUE(UpdateBrevalonfirmwareFromWebsite(s));
    EXPECT_EQ(web.requested, (std::vector<std::string>{"http://fw.test/b"}));
}

// Even with no header, the first line is passed over, so here entry a is lost and only b is
// requested.
TEST_F(WebDownloadRun, WithoutAHeaderEntriesAreReadFromTheSecondLine) {
    WriteList("a.txt=http://fw.test/a\nb.txt=http://fw.test/b\n[end]\n");
    web.files = {{"http://fw.test/b", GoodFile("Q7301")}};
    EXPECT_TRUE(UpdateBrevalonfirmwareFromWebsite(s));
    EXPECT_EQ(web.requested, (std::vector<std::string>{"http://fw.test/b"}));
}

// The filler line x takes the skipped slot. Once the missing address fails, c is never requested,
// and a, filed before, stays in the store.
TEST_F(WebDownloadRun, TheFirstFailedDownloadEndsTheRunAndLaterEntriesAreNotTried) {
    WriteList(
        "[MAINWEBSITE]\nx\na.txt=http://fw.test/a\nb.txt=http://fw.test/missing\n"
        "c.txt=http://fw.test/c\n[end]\n");
    web.files = {{"http://fw.test/a", GoodFile("Q7303")}, {"http://fw.test/c", GoodFile("Q7301")}};
    EXPECT_FALSE(UpdateBrevalonfirmwareFromWebsite(s));
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{kChecking, kServerUnreachable}));
    EXPECT_EQ(web.requested,
              (std::vector<std::string>{"http://fw.test/a", "http://fw.test/missing"}));
    EXPECT_EQ(ReadFile(Store("SUGdefaultscf_KOVAN.txt")), GoodFile("Q7303"));  // stays filed
}

// A bad sum fails the run with no message of its own. The downloaded file stays in updates, the
// older ZET store file is untouched, and k is never fetched.
TEST_F(WebDownloadRun, AFileWithBadSumsStaysInUpdatesAndIsNotFiled) {
    WriteFile(Store("SUGdefaultscf_ZET.txt"), GoodFile("Q7302", "1.00.001"));
    WriteList("[MAINWEBSITE]\nx\nz.txt=http://fw.test/z\nk.txt=http://fw.test/k\n[end]\n");
    web.files = {{"http://fw.test/z", BadSumFile("Q7302")},
                 {"http://fw.test/k", GoodFile("Q7303")}};
    EXPECT_FALSE(UpdateBrevalonfirmwareFromWebsite(s));
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{kChecking}));  // no message for it
    EXPECT_EQ(ReadFile(Updates() / "z.txt"), BadSumFile("Q7302"));
    EXPECT_EQ(ReadFile(Store("SUGdefaultscf_ZET.txt")), GoodFile("Q7302", "1.00.001"));
    EXPECT_EQ(web.requested.size(), 1u);
}

// Q7302 and ZET content both map to the ZET store file, so the later entry overwrites the earlier
// one.
TEST_F(WebDownloadRun, OfTwoEntriesForOneModelTheSecondIsFiled) {
    WriteList("[MAINWEBSITE]\nx\nz1.txt=http://fw.test/1\nz2.txt=http://fw.test/2\n[end]\n");
    web.files = {{"http://fw.test/1", GoodFile("Q7302", "2.00.001")},
                 {"http://fw.test/2", GoodFile("ZET", "2.00.002")}};
    EXPECT_TRUE(UpdateBrevalonfirmwareFromWebsite(s));
    EXPECT_EQ(ReadFile(Store("SUGdefaultscf_ZET.txt")), GoodFile("ZET", "2.00.002"));
}

TEST_F(WebDownloadRun, OfflineTheRunStopsBeforeReadingTheList) {
    WriteList("[MAINWEBSITE]\nx\na.txt=http://fw.test/a\n[end]\n");
    // Internet and network must both be up; either one down gives the no-internet message.
    for (auto [internet, network] : {std::pair{false, true}, {true, false}}) {
        ui.Clear();
        web.connected = internet;
        web.network = network;
        EXPECT_FALSE(UpdateBrevalonfirmwareFromWebsite(s));
        EXPECT_EQ(ui.Log(), (std::vector<std::string>{kChecking, kNoInternet}));
    }
    // With no web access object at all, the run also fails and nothing is requested.
    s.web = nullptr;
    EXPECT_FALSE(UpdateBrevalonfirmwareFromWebsite(s));
    EXPECT_TRUE(web.requested.empty());
}

TEST_F(WebDownloadRun, AMissingListIsReported) {
    EXPECT_FALSE(UpdateBrevalonfirmwareFromWebsite(s));
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{kChecking, kListMissing}));
}

// With no entries the result is false. With no [end] line the last entry's download result is
// returned, but the success line is never logged.
TEST_F(WebDownloadRun, AListWithNoEntryOrNoEndGivesTheLastEntrysResult) {
    WriteList("[MAINWEBSITE]\nx\n[end]\n");
    EXPECT_FALSE(UpdateBrevalonfirmwareFromWebsite(s));
    WriteList("[MAINWEBSITE]\nx\na.txt=http://fw.test/a\n");
    web.files = {{"http://fw.test/a", GoodFile("Q7303")}};
    ui.Clear();
    EXPECT_TRUE(UpdateBrevalonfirmwareFromWebsite(s));
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{kChecking}));  // no [end], no success line
}

// Only the first equals sign splits name from address, so the equals signs in the query string
// stay in the URL.
TEST_F(WebDownloadRun, TheAddressIsEverythingAfterTheFirstEqualsSign) {
    WriteList("[MAINWEBSITE]\nx\na.txt=http://fw.test/get?f=a&v=2\n[end]\n");
    web.files = {{"http://fw.test/get?f=a&v=2", GoodFile("Q7303")}};
    EXPECT_TRUE(UpdateBrevalonfirmwareFromWebsite(s));
}

TEST_F(WebDownloadRun, NamesThatAreNotPlainFileNamesFailLikeAFailedDownload) {
    const char* names[] = {"",           "../SUGdefaultscf_ZET.txt",
                           "sub/a.txt",  "sub\\a.txt",
                           "..",         ".",
                           "C:a.txt",    "C:\\a.txt",
                           "/tmp/a.txt", "CON",
                           "nul.txt",    "Com1.txt",
                           "LPT9",       "a.txt.",
                           "a.txt ",     "a\tb.txt",
                           "a?.txt"};
    // Each name must be refused before any request, with nothing written anywhere under root but
    // the list file itself.
    for (const char* name : names) {
        SCOPED_TRACE(std::string("name '") + name + "'");
        ui.Clear();
        web.requested.clear();
        WriteList(std::string("[MAINWEBSITE]\nx\n") + name + "=http://fw.test/a\n[end]\n");
        web.files = {{"http://fw.test/a", GoodFile("Q7302")}};
        EXPECT_FALSE(UpdateBrevalonfirmwareFromWebsite(s));
        EXPECT_EQ(ui.Log(), (std::vector<std::string>{kChecking, kServerUnreachable}));
        EXPECT_TRUE(web.requested.empty());
        EXPECT_EQ(FilesUnder(root), (std::vector<std::string>{"program/settings/website.ini"}));
    }
    // Control characters are refused. Two dots inside a name are allowed. Reserved device names
    // are refused only as the whole base name, in any case, so CONSOLE and COM10 pass.
    EXPECT_FALSE(IsPlainFileName("\x7F"));
    EXPECT_TRUE(IsPlainFileName("SUGdefaultscf_ZET.txt"));
    EXPECT_TRUE(IsPlainFileName("a..b.txt"));
    EXPECT_TRUE(IsPlainFileName("CONSOLE.txt"));
    EXPECT_TRUE(IsPlainFileName("COM10.txt"));
}

// Factory copies sit in the program folder's settings; the store is the data folder itself.
class FirmwareLoads : public FirmwareFixture {
  protected:
    std::filesystem::path Factory(const char* name) const {
        return paths.ProgramFolder / "settings" / name;
    }
    std::filesystem::path Store(const char* name) const { return paths.DataFolder / name; }
};

// A load into an empty store first copies the factory file there. From then on the store copy
// wins, so a changed factory copy is ignored.
TEST_F(FirmwareLoads, AFreshStoreGetsTheFactoryCopyWhichIsUsedFromThenOn) {
    WriteFile(Factory("SUGdefaultscf_ZET.txt"), GoodFile("Q7302", "1.00.001"));
    EXPECT_EQ(LoadModelFirmware(s, 2), FirmwareLoad::Loaded);
    EXPECT_EQ(ReadFile(Store("SUGdefaultscf_ZET.txt")), GoodFile("Q7302", "1.00.001"));
    WriteFile(Factory("SUGdefaultscf_ZET.txt"), GoodFile("Q7302", "9.00.009"));
    EXPECT_EQ(LoadModelFirmware(s, 2), FirmwareLoad::Loaded);
    EXPECT_EQ(CurrentFirmwareOf(s).Version, "1.00.001");
}

// Index 3 is the KOVAN file. Without either copy the load is Missing, and with a bad sum Rejected;
// once the places are cleared the result is Missing again, although the bad file is still on disk.
TEST_F(FirmwareLoads, WithNeitherCopyTheLoadIsMissingAndWithABadOneRejected) {
    EXPECT_EQ(LoadModelFirmware(s, 3), FirmwareLoad::Missing);
    WriteFile(Store("SUGdefaultscf_KOVAN.txt"), BadSumFile("Q7303"));
    EXPECT_EQ(LoadModelFirmware(s, 3), FirmwareLoad::Rejected);
    s.Firmware = {};
    EXPECT_EQ(LoadModelFirmware(s, 3), FirmwareLoad::Missing);  // places not set: nothing read
}

// Storing keeps blank lines, surrounding blanks, UTF-8 bytes and an unterminated last line, so the
// copy reads back as the same five lines. A source that is not there makes the store fail.
TEST_F(FirmwareLoads, AStoreCopyKeepsEveryLine) {
    const std::string text = "Model:Q7302\r\n\r\n  trailing blanks  \r\nna\xC3\xAFve\r\nlast";
    WriteFile(root / "source.txt", text);
    ASSERT_TRUE(StoreModelFirmware(s, root / "source.txt", 2));
    std::vector<std::string> source, copy;
    ASSERT_TRUE(ReadFirmwareLines(root / "source.txt", source));
    ASSERT_TRUE(ReadFirmwareLines(Store("SUGdefaultscf_ZET.txt"), copy));
    EXPECT_EQ(copy, source);
    EXPECT_EQ(copy.size(), 5u);
    EXPECT_FALSE(StoreModelFirmware(s, root / "no-such-file.txt", 2));
}

// At creation, a missing file only adds a log line, with no beep and no message box.
TEST_F(FirmwareLoads, AtTheSettingsWindowsCreationAMissingFileIsOnlyLogged) {
    LoadFirmwareAtCreation(s);
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"The Copy Code file is missing!"}));
    EXPECT_TRUE(ui.Of("beep").empty());
    EXPECT_TRUE(ui.Of("box").empty());
}

// A rejected file at creation beeps once and shows a box, with the same text the missing case
// logs.
TEST_F(FirmwareLoads, AtTheSettingsWindowsCreationARejectedFileBeepsAndShowsTheBox) {
    WriteFile(Factory("SUGdefaultscf_ZET.txt"), BadSumFile("Q7302"));
    LoadFirmwareAtCreation(s);
    EXPECT_EQ(ui.Of("beep").size(), 1u);
    EXPECT_EQ(ui.Of("box"), (std::vector<std::string>{"The Copy Code file is missing!"}));
}

// The code file list shows the model by its name, ZET, not by the Q7302 the file holds, and the
// current model type becomes 2.
TEST_F(FirmwareLoads, AtTheSettingsWindowsCreationTheZetFirmwareBecomesCurrent) {
    WriteFile(Factory("SUGdefaultscf_ZET.txt"), GoodFile("Q7302"));
    LoadFirmwareAtCreation(s);
    EXPECT_TRUE(ui.Events().size() > 0);
    EXPECT_TRUE(ui.Of("box").empty());
    EXPECT_EQ(ui.CodeFileList().front(), "Model:ZET");
    EXPECT_EQ(s.FirmwareModelType.load(), 2);
}

// A reload files the picked file under the model named inside it. The callback gets the path as
// UTF-8, and the list shows the header lines followed by the success line.
TEST_F(FirmwareLoads, ReloadFilesAnotherModelsFileAsThatModelsFirmware) {
    WriteFile(root / "picked.txt", GoodFile("Q7303"));
    std::string shown;
    EXPECT_TRUE(ReloadCopyCode(s, root / "picked.txt", [&](const std::string& p) { shown = p; }));
    EXPECT_EQ(shown, Utf8FromPath(root / "picked.txt"));
    EXPECT_EQ(ReadFile(Store("SUGdefaultscf_KOVAN.txt")), GoodFile("Q7303"));
    EXPECT_FALSE(std::filesystem::exists(Store("SUGdefaultscf_ZET.txt")));
    EXPECT_EQ(ui.CodeFileList(),
              (std::vector<std::string>{"Model:KOVAN", "Firmware Version:2.01.006",
                                        "Minimum Hardware:1.000", "Note:test",
                                        "The Copy Code file had been loaded successful!"}));
}

// A code file used for one run becomes current but never alters or adds a store file. Its image
// goes to a separate folder; reloading the store's own firmware points back at the store image.
TEST_F(FirmwareLoads, ACodeFileForOneRunBecomesCurrentAndLeavesEveryFileOfTheStoreAsItWas) {
    WriteFile(Store("SUGdefaultscf_KOVAN.txt"), GoodFile("Q7303", "2.01.006"));
    // The store's decoded image, as its own firmware left it: what a later run flashes.
    WriteFile(Store("RAZEncryptioninformation_KOVAN"), "stored image\r\n");
    // Snapshot of every file under the data folder, relative name to content, for whole-store
    // comparisons.
    const auto storeNow = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& name : FilesUnder(paths.DataFolder))
            files[name] = ReadFile(paths.DataFolder / name);
        return files;
    };
    const auto before = storeNow();
    WriteFile(root / "older.txt", GoodFile("Q7303", "2.01.004"));
    EXPECT_EQ(UseCodeFileForThisRun(s, root / "older.txt"), CodeFileRead::Accepted);
    const CurrentFirmware current = CurrentFirmwareOf(s);
    EXPECT_EQ(current.Version, "2.01.004");
    // Its image, to flash, stands in a folder of its own outside the store.
    EXPECT_TRUE(std::filesystem::is_regular_file(current.Image));
    EXPECT_EQ(current.Image.filename(), "RAZEncryptioninformation_KOVAN");
    EXPECT_NE(current.Image.parent_path(), paths.DataFolder);
    EXPECT_NE(ReadFile(current.Image), "stored image\r\n");
    EXPECT_EQ(storeNow(), before);
    // Nor is a model without a store file given one.
    WriteFile(root / "zet.txt", GoodFile("Q7302"));
    EXPECT_EQ(UseCodeFileForThisRun(s, root / "zet.txt"), CodeFileRead::Accepted);
    EXPECT_EQ(storeNow(), before);
    // A file that is not there, or not sound, changes nothing.
    EXPECT_EQ(UseCodeFileForThisRun(s, root / "missing.txt"), CodeFileRead::Rejected);
    WriteFile(root / "bad.txt", BadSumFile("Q7303"));
    EXPECT_EQ(UseCodeFileForThisRun(s, root / "bad.txt"), CodeFileRead::Rejected);
    // Rejected files leave the current firmware as the last accepted one, the ZET file.
    EXPECT_EQ(CurrentFirmwareOf(s).Model, "Q7302");
    EXPECT_EQ(storeNow(), before);
    // The store's own firmware, loaded again, is flashed from the store.
    EXPECT_EQ(LoadModelFirmware(s, 3), FirmwareLoad::Loaded);
    EXPECT_EQ(CurrentFirmwareOf(s).Image, Store("RAZEncryptioninformation_KOVAN"));
    // The program's end takes the folder of those images away.
    RemoveRunImageFolder(s);
    EXPECT_FALSE(std::filesystem::exists(current.Image.parent_path()));
}

// Too short a file fails the reload. The list holds only the failure line, and nothing is stored.
TEST_F(FirmwareLoads, ReloadOfAShortFileListsOnlyTheFailure) {
    WriteFile(root / "short.txt", "Model:Q7302\r\n@1100\r\nq\r\n");
    EXPECT_FALSE(ReloadCopyCode(s, root / "short.txt"));
    EXPECT_EQ(ui.CodeFileList(), (std::vector<std::string>{"Failed to load the copy code file!"}));
    EXPECT_TRUE(FilesUnder(paths.DataFolder).empty());
}

// A missing file beeps and shows File error!. The path callback is not called, and the code list
// is not cleared.
TEST_F(FirmwareLoads, ReloadOfAFileThatIsNotThereBeepsAndShowsFileError) {
    std::string shown = "untouched";
    EXPECT_FALSE(ReloadCopyCode(s, root / "gone.txt", [&](const std::string& p) { shown = p; }));
    EXPECT_EQ(ui.Of("beep").size(), 1u);
    EXPECT_EQ(ui.Of("box"), (std::vector<std::string>{"File error!"}));
    EXPECT_EQ(shown, "untouched");
    EXPECT_TRUE(ui.Of("code-clear").empty());
}

// Lines end in LF alone here. A non-hexadecimal sum is reported in exactly one box, leaves the
// list empty and stores nothing.
TEST_F(FirmwareLoads, ReloadOfAFileWithANonHexadecimalSumTellsItOnce) {
    auto lines = CodeFile("Q7302", "zz", "0", "AT24", {"@1100", "q"});
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    WriteFile(root / "nothex.txt", text);
    EXPECT_FALSE(ReloadCopyCode(s, root / "nothex.txt"));
    EXPECT_EQ(ui.Of("box").size(), 1u);
    EXPECT_TRUE(ui.CodeFileList().empty());
    EXPECT_TRUE(FilesUnder(paths.DataFolder).empty());
}

}  // namespace
