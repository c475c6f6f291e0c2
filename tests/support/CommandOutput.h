#pragma once
// The output of an independent program the tests ask (pdfinfo, pdftotext,
// python3), read through a shell pipe.

#include <cstdio>
#include <regex>
#include <string>

// Everything the command writes to its standard output; status, when given,
// receives pclose's result (0: the command succeeded; -1: it could not run).
inline std::string CommandOutput(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int result = ::pclose(pipe);
    if (status) *status = result;
    return out;
}

// The number of pages pdfinfo finds in a PDF file, or -1.
inline int PdfPageCount(const std::string& pdf) {
    const std::string info = CommandOutput("pdfinfo '" + pdf + "' 2>&1");
    std::smatch m;
    static const std::regex pages(R"(Pages:\s+(\d+))");
    if (!std::regex_search(info, m, pages)) return -1;
    return std::stoi(m[1]);
}
