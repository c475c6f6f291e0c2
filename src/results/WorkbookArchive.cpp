/*
 * Reads the parts of a zip archive held in memory and streams an XML part through expat into a
 * caller's XmlEvents. WorkbookArchive opens the archive once; ParseXml locates a part, unpacks it
 * in 64 KiB chunks while counting bytes against the caller's bound, and hands each chunk to an
 * XmlParser, which strips namespace prefixes and forwards start, end and text events. A handler
 * ends parsing by setting Stopped, which XmlParser checks after every event; that reason then
 * becomes the failure. Each failure is stored in failure_ with the part's name in front, so Ok()
 * is false once any part has failed.
 */
#include "results/WorkbookArchive.h"

#include <expat.h>
#include <zip.h>

#include <cstring>
#include <vector>

namespace {

// Size of each read from an unpacked part; the byte bound is checked after every read.
constexpr size_t kChunkBytes = 64 * 1024;

// Drops everything up to the last colon: "x:row" gives "row", and "row" stays "row".
std::string_view LocalName(const char* name) {
    std::string_view text(name);
    const size_t colon = text.rfind(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// One expat parser feeding an XmlEvents, with document type declarations refused.
class XmlParser {
  public:
    // The parser's user data is this object, so it must stay where it was built; copying is
    // deleted.
    explicit XmlParser(XmlEvents& events) : events_(events), parser_(XML_ParserCreate(nullptr)) {
        if (!parser_) return;
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &XmlParser::OnStart, &XmlParser::OnEnd);
        XML_SetCharacterDataHandler(parser_, &XmlParser::OnText);
        XML_SetStartDoctypeDeclHandler(parser_, &XmlParser::OnDoctype);
    }
    ~XmlParser() {
        if (parser_) XML_ParserFree(parser_);
    }
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // False with failure set when the XML is broken or a handler stopped.
    bool Feed(const char* data, size_t size, bool last, std::string& failure) {
        if (!parser_) {
            failure = "no XML parser";
            return false;
        }
        // last marks the end of the document, so expat also fails on a document left unfinished.
        if (XML_Parse(parser_, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) ==
            XML_STATUS_OK)
            return true;
        // A parse ended by a handler reports the handler's reason rather than expat's own error.
        if (!events_.Stopped.empty()) {
            failure = events_.Stopped;
        } else {
            failure = std::string("broken XML (line ") +
                      std::to_string(XML_GetCurrentLineNumber(parser_)) +
                      "): " + XML_ErrorString(XML_GetErrorCode(parser_));
        }
        return false;
    }

  private:
    // Stops without resuming: once Stopped is set, the current XML_Parse call returns an error.
    void StopIfAsked() {
        if (!events_.Stopped.empty()) XML_StopParser(parser_, XML_FALSE);
    }
    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        auto* p = static_cast<XmlParser*>(self);
        p->events_.Start(LocalName(name), attributes);
        p->StopIfAsked();
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* name) {
        auto* p = static_cast<XmlParser*>(self);
        p->events_.End(LocalName(name));
        p->StopIfAsked();
    }
    static void XMLCALL OnText(void* self, const XML_Char* text, int length) {
        auto* p = static_cast<XmlParser*>(self);
        p->events_.Text(std::string_view(text, static_cast<size_t>(length)));
        p->StopIfAsked();
    }
    // Any doctype, even one with no internal subset, ends parsing, so no entity declaration is
    // ever read.
    static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int) {
        auto* p = static_cast<XmlParser*>(self);
        p->events_.Stopped = "a document type declaration, which no workbook part has";
        XML_StopParser(p->parser_, XML_FALSE);
    }

    XmlEvents& events_;
    XML_Parser parser_;
};

}  // namespace

// attributes alternates name and value and ends with a null name; the first name whose local part
// matches wins, so "r:id" matches "id".
const char* XmlAttribute(const char** attributes, std::string_view name) {
    for (size_t i = 0; attributes && attributes[i]; i += 2)
        if (LocalName(attributes[i]) == name) return attributes[i + 1];
    return nullptr;
}

struct WorkbookArchive::Zip {
    zip_t* archive = nullptr;
};

// With freep 0 the buffer source neither owns nor frees bytes.
WorkbookArchive::WorkbookArchive(std::string_view bytes) : zip_(std::make_unique<Zip>()) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source) {
        // The stricter checks compare every entry's local header with the
        // central directory, so a doctored archive fails here already.
        zip_->archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        // On success the archive owns the source; only a failed open leaves it to be freed here.
        if (!zip_->archive) zip_source_free(source);
    }
    // A failed source and a failed open both end here with libzip's message.
    if (!zip_->archive) failure_ = std::string("not a zip archive: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
}

WorkbookArchive::~WorkbookArchive() {
    // Discards without writing anything back; the archive was opened read only.
    if (zip_->archive) zip_discard(zip_->archive);
}

bool WorkbookArchive::Has(const std::string& part) const {
    return zip_->archive && zip_name_locate(zip_->archive, part.c_str(), 0) >= 0;
}

// Returns false without a new message when the archive never opened; failure_ still holds the
// constructor's reason.
bool WorkbookArchive::ParseXml(const std::string& part, uint64_t maxBytes, XmlEvents& events) {
    if (!zip_->archive) return false;
    const zip_int64_t index = zip_name_locate(zip_->archive, part.c_str(), 0);
    if (index < 0) {
        failure_ = "the part " + part + " is missing";
        return false;
    }
    zip_file_t* file = zip_fopen_index(zip_->archive, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        failure_ = part + ": " + zip_strerror(zip_->archive);
        return false;
    }

    XmlParser parser(events);
    std::vector<char> chunk(kChunkBytes);
    uint64_t total = 0;
    std::string failure;
    while (failure.empty()) {
        const zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
        if (got < 0) {
            failure = std::string("cannot be unpacked: ") + zip_file_strerror(file);
            break;
        }
        total += static_cast<uint64_t>(got);
        // The total is checked before the chunk is parsed, so bytes beyond maxBytes never reach
        // expat.
        if (total > maxBytes) {
            failure = "unpacks to more than " + std::to_string(maxBytes / (1024 * 1024)) + " MB";
            break;
        }
        // A read of 0 bytes is the end of the part; that empty final Feed lets expat check the
        // document is complete.
        const bool last = got == 0;
        if (!parser.Feed(chunk.data(), static_cast<size_t>(got), last, failure) || last) break;
    }
    // The file is closed on every way out of the loop.
    zip_fclose(file);
    if (!failure.empty()) {
        failure_ = part + ": " + failure;
        return false;
    }
    return true;
}
