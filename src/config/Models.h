#pragma once
// The one description of each breathalyser model: what the program knows about a
// MIRAX, a ZET and a KOVAN without asking the device or reading a file. The model
// table of model.ini (config/ModelTable.h) holds what is installed with the
// program instead: the code areas of the MCU device types, which are not per model.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Model types: the small number by which the program tells the models apart and
// names their firmware files. 0 is none of the models.
inline constexpr uint8_t kNoModel = 0;
inline constexpr uint8_t kMiraxModel = 1;
inline constexpr uint8_t kZetModel = 2;
inline constexpr uint8_t kKovanModel = 3;

struct ModelDescription {
    uint8_t Type = kNoModel;
    std::string_view Name;  // in the device reports' model field, the log, results files
    std::string_view Code;  // the model code at the start of the device's reports
    // A device that reports the code of model SharesCodeOf together with a
    // software version starting with SoftwareMark is this model (kNoModel: none).
    uint8_t SharesCodeOf = kNoModel;
    char SoftwareMark = 0;
    bool DownloadsRecords = false;  // "Download Previous Results" fetches its records
    std::string_view CodeFile;      // firmware code file (store and program folder)
    std::string_view CodeImage;     // decoded code image in the store (no extension)
    // The model a virtual breathalyser reports unless told otherwise, and the
    // device of the demo.
    bool VirtualDefault = false;
};

// Every model, in the order of their model types.
std::span<const ModelDescription> Models();

// The model of a model type; nullptr for kNoModel and any number that is no model.
const ModelDescription* ModelOfType(int modelType);

// The model whose name is exactly name (same letters, same case, nothing around
// them); nullptr otherwise.
const ModelDescription* ModelNamed(std::string_view name);

// The model a virtual breathalyser is unless told otherwise (the demo's device).
const ModelDescription& VirtualDefaultModel();

// The model type of a model code or model name: case-sensitive substring tests,
// the codes before the names, so Q7301-ZET is a MIRAX. 0 for none of these.
int ModelTypeOf(std::string_view text);

// The model's name for the model types 1, 2, 3; "" for any other.
std::string_view ModelTypeName(int modelType);

// The model name of a device report from its model code and software version;
// a code of no model stays as it is.
std::string ReportedModelName(const std::string& modelCode, const std::string& softwareVersion);

// Whether the download fetches the stored records of the model named modelName
// (the name as it stands in the device information, compared exactly).
bool DownloadsRecords(std::string_view modelName);

// The names of the models whose records are downloaded, joined by " or ".
std::string RecordModelNames();

// The firmware code file's name for a model type (SUGdefaultscf_<name>.txt, or
// SUGdefaultscf.txt for no model) and that of its decoded code image.
std::string CodeFileName(int modelType);
std::string DecodedImageName(int modelType);
