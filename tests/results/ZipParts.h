/*
 * Builds and takes apart zip archives entirely in memory with libzip, treating an archive as an
 * ordered list of name and content pairs. UnzipParts reads every entry of an archive's bytes into
 * that list, and ZipParts writes such a list back out as archive bytes. WithParts chains the two
 * to swap or add parts. Nothing touches the disk, so tests can doctor a workbook's parts and hand
 * the bytes straight on.
 */
#pragma once
// Zip archives as lists of parts, in memory, for building doctored workbooks.

#include <zip.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

using ZipPartList = std::vector<std::pair<std::string, std::string>>;

// The parts of an archive in their order; empty when it cannot be opened.
inline ZipPartList UnzipParts(const std::string& bytes) {
    ZipPartList parts;
    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 leaves the string's memory with the caller.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // If opening fails, the source is still owned here and must be freed.
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        return parts;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // An entry that cannot be opened is still listed, with empty content.
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        std::string content;
        char chunk[65536];
        zip_int64_t got;
        while (file && (got = zip_fread(file, chunk, sizeof chunk)) > 0)
            content.append(chunk, static_cast<size_t>(got));
        if (file) zip_fclose(file);
        parts.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0), content);
    }
    // The archive was opened read-only, so it is closed without writing anything.
    zip_discard(archive);
    zip_error_fini(&error);
    return parts;
}

// An archive of the parts, each deflated (or stored as they are).
inline std::string ZipParts(const ZipPartList& parts, bool deflate = true) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    // Keeping a reference lets the buffer survive zip_close, so the finished archive can be read
    // back from it.
    zip_source_keep(target);
    for (const auto& [name, content] : parts) {
        // Each part's buffer points into the caller's strings, which must outlive zip_close.
        zip_source_t* part = zip_source_buffer_create(content.data(), content.size(), 0, &error);
        // If a name appears twice, the later part replaces the earlier one.
        const zip_int64_t index = zip_file_add(archive, name.c_str(), part, ZIP_FL_OVERWRITE);
        if (!deflate && index >= 0)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // zip_close is the step that actually writes the archive into the target buffer.
    zip_close(archive);

    std::string bytes;
    zip_source_open(target);
    char chunk[65536];
    zip_int64_t got;
    while ((got = zip_source_read(target, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<size_t>(got));
    zip_source_close(target);
    // This drops the reference taken by zip_source_keep.
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

// The archive with some parts replaced (or added).
inline std::string WithParts(const std::string& bytes, const ZipPartList& replacements) {
    ZipPartList parts = UnzipParts(bytes);
    for (const auto& [name, content] : replacements) {
        bool found = false;
        for (auto& part : parts)
            if (part.first == name) part.second = content, found = true;
        if (!found) parts.emplace_back(name, content);
    }
    // The rebuilt archive is always deflated, whatever compression the input used.
    return ZipParts(parts);
}
