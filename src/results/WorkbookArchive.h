#pragma once
// The parts of a workbook: a zip archive of XML files, read from memory with
// libzip and parsed as a stream with expat. Nothing here trusts the archive:
// a part is unpacked a chunk at a time and given up beyond the caller's bound
// (so a zip bomb costs only that bound), and XML with a document type
// declaration is refused (no entities, so no entity expansion).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The events of one XML part. Element names come without their namespace
// prefix ("x:row" is "row"); attributes are expat's name/value array.
class XmlEvents {
  public:
    virtual ~XmlEvents() = default;
    virtual void Start(std::string_view name, const char** attributes) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(std::string_view text) = 0;
    // Set by a handler to end the parsing with a reason (a bound was reached).
    std::string Stopped;
};

// The value of the attribute of that name (without prefix), or nullptr.
const char* XmlAttribute(const char** attributes, std::string_view name);

class WorkbookArchive {
  public:
    // Opens the archive held in bytes, which must outlive this object.
    explicit WorkbookArchive(std::string_view bytes);
    ~WorkbookArchive();
    WorkbookArchive(const WorkbookArchive&) = delete;
    WorkbookArchive& operator=(const WorkbookArchive&) = delete;

    bool Ok() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }

    bool Has(const std::string& part) const;

    // Parses the part as XML into events, unpacking at most maxBytes of it.
    // False with Failure() set when the part is missing, broken, larger than
    // maxBytes, not well-formed XML, or a handler stopped.
    bool ParseXml(const std::string& part, uint64_t maxBytes, XmlEvents& events);

  private:
    struct Zip;
    std::unique_ptr<Zip> zip_;
    std::string failure_;
};
