/*
 * Describes the three known device models in a constant table and answers lookups on it. A model
 * can be found by type, by name, or by a code or name found inside a text, and each model has its
 * own code file and image names. A type without an entry falls back to the general file names.
 * ReportedModelName lets a model that shares another's code win over it when the software version
 * starts with that model's mark.
 */
#include "config/Models.h"

#include <algorithm>
#include <array>

namespace {

// Exactly one entry has VirtualDefault set, which VirtualDefaultModel depends on.
constexpr std::array<ModelDescription, 3> kModels{{
    {.Type = kMiraxModel,
     .Name = "MIRAX",
     .Code = "Q7301",
     .CodeFile = "SUGdefaultscf_MIRAX.txt",
     .CodeImage = "RAZEncryptioninformation_MIRAX"},
    {.Type = kZetModel,
     .Name = "ZET",
     .Code = "Q7302",
     .CodeFile = "SUGdefaultscf_ZET.txt",
     .CodeImage = "RAZEncryptioninformation_ZET"},
    // Early KOVANs report the ZET's code; their software version starts with 2.
    {.Type = kKovanModel,
     .Name = "KOVAN",
     .Code = "Q7303",
     .SharesCodeOf = kZetModel,
     .SoftwareMark = '2',
     .DownloadsRecords = true,
     .CodeFile = "SUGdefaultscf_KOVAN.txt",
     .CodeImage = "RAZEncryptioninformation_KOVAN",
     .VirtualDefault = true},
}};

// The files of a firmware that names no model.
constexpr std::string_view kOtherCodeFile = "SUGdefaultscf.txt";
constexpr std::string_view kOtherCodeImage = "RAZEncryptioninformation";

// The order in which the codes are looked for in a text (a text that holds two
// codes is the model of the first code found in this order).
constexpr std::array<uint8_t, 3> kCodeTestOrder{kZetModel, kKovanModel, kMiraxModel};

// Returns true when part appears anywhere in text; an empty part always matches.
bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

std::span<const ModelDescription> Models() {
    return kModels;
}

const ModelDescription* ModelOfType(int modelType) {
    for (const ModelDescription& model : kModels) {
        if (model.Type == modelType) return &model;
    }
    return nullptr;
}

const ModelDescription* ModelNamed(std::string_view name) {
    for (const ModelDescription& model : kModels) {
        if (model.Name == name) return &model;
    }
    return nullptr;
}

// Dereferences the find_if result, so the table must keep one entry with VirtualDefault set.
const ModelDescription& VirtualDefaultModel() {
    return *std::find_if(kModels.begin(), kModels.end(),
                         [](const ModelDescription& model) { return model.VirtualDefault; });
}

// Codes are tried first, in kCodeTestOrder, then names in table order. A text holding both "MIRAX"
// and "Q7302" is a ZET; a text holding neither gives kNoModel.
int ModelTypeOf(std::string_view text) {
    for (const uint8_t type : kCodeTestOrder) {
        // Every type in kCodeTestOrder has an entry, so ModelOfType never returns null here.
        if (Contains(text, ModelOfType(type)->Code)) return type;
    }
    for (const ModelDescription& model : kModels) {
        if (Contains(text, model.Name)) return model.Type;
    }
    return kNoModel;
}

std::string_view ModelTypeName(int modelType) {
    const ModelDescription* model = ModelOfType(modelType);
    return model != nullptr ? model->Name : std::string_view();
}

// A code holding Q7302 with software "2.x" reports KOVAN, since KOVAN shares the ZET's code with
// mark '2'. With "3.x" it stays ZET. An unrecognised code is returned as given.
std::string ReportedModelName(const std::string& modelCode, const std::string& softwareVersion) {
    const int type = ModelTypeOf(modelCode);
    const ModelDescription* model = ModelOfType(type);
    if (model == nullptr) return modelCode;
    for (const ModelDescription& other : kModels) {
        if (other.SharesCodeOf == type && other.SoftwareMark != 0 && !softwareVersion.empty() &&
            softwareVersion[0] == other.SoftwareMark)
            return std::string(other.Name);
    }
    return std::string(model->Name);
}

bool DownloadsRecords(std::string_view modelName) {
    const ModelDescription* model = ModelNamed(modelName);
    return model != nullptr && model->DownloadsRecords;
}

// Gives the names of the models that download records, joined by " or "; with the present table
// that is only KOVAN.
std::string RecordModelNames() {
    std::string names;
    for (const ModelDescription& model : kModels) {
        if (!model.DownloadsRecords) continue;
        if (!names.empty()) names += " or ";
        names += model.Name;
    }
    return names;
}

// A type without an entry gets the general code file name; DecodedImageName below does the same
// for the image.
std::string CodeFileName(int modelType) {
    const ModelDescription* model = ModelOfType(modelType);
    return std::string(model != nullptr ? model->CodeFile : kOtherCodeFile);
}

std::string DecodedImageName(int modelType) {
    const ModelDescription* model = ModelOfType(modelType);
    return std::string(model != nullptr ? model->CodeImage : kOtherCodeImage);
}
