/*
 * Each test gets a fresh temporary root holding a program folder with a settings subfolder and a
 * data folder path. InstallFiles writes the language and model files the windows read, and the
 * destructor deletes the whole root.
 */
#pragma once
// A program folder of its own for each window test, with the language and
// model files the test asks for, and the shared state the windows run on.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "support/FakeComm.h"
#include "support/ListedPorts.h"
#include "support/RecordingUi.h"

// A language file with every section the windows read.
inline const char* kTestLanguage =
    "[Language]\n"
    "L0=Testish\n"
    "[Menu]\n"
    "M0=Test Manager\n"
    "M1=Update Now\n"
    "M2=Fetch Results\n"
    "[ViewFormMenu]\n"
    "V0=Open File\n"
    "V1=Save File\n"
    "V2=Test Results\n"
    "[Form2Menu]\n"
    "F0=General\n"
    "F1=Firmware\n"
    "F2=About\n"
    "F3=Fine\n"
    "F4=Back\n"
    "F5=Port\n"
    "F6=Speed\n"
    "F7=Chip\n"
    "F8=Reset Mode\n"
    "F9=Copy Code\n"
    "F10=Load\n"
    "F11=Options\n"
    "F12=Tongue\n"
    "[Help]\n"
    "H0=help zero\n"
    "H1=help one\n"
    "H2=help two\n"
    "H3=help three\n"
    "H4=Version \n"
    "H5=help five\n"
    "[MAINWEBSITE]\n"
    "W0=unused\n"
    "W1=https://home.test/\n"
    "W2=x\nW3=x\nW4=x\nW5=x\nW6=x\nW7=x\nW8=x\nW9=x\n"
    "W10=https://home.test/support\n"
    "[END]\n";

class WindowFixture : public ::testing::Test {
  protected:
    WindowFixture() {
        std::random_device rd;
        // Two random_device draws make the folder name unlikely to clash with another test's, for
        // example "brev-gui-1234-5678".
        root_ = std::filesystem::temp_directory_path() /
                ("brev-gui-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        // Only program/settings is created, so WriteProgramFile can open its files there; the data
        // folder is only named, and tests that need it first create it themselves.
        std::filesystem::create_directories(root_ / "program" / "settings");
        paths.ProgramFolder = root_ / "program";
        paths.DataFolder = root_ / "data";
    }
    ~WindowFixture() override {
        // Errors go into the error_code, so a file that cannot be removed does not make the
        // destructor throw.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    void WriteProgramFile(const std::string& name, const std::string& content) {
        std::ofstream out(paths.ProgramFolder / "settings" / name, std::ios::binary);
        out << content;
    }
    void InstallFiles(const std::string& language = kTestLanguage) {
        WriteProgramFile("languages.ini", language);
        WriteProgramFile("model.ini", "[STM32]\nT0=STM32F103\nS0=08002000\nE0=0801FFFF\n");
    }

    ProgramPaths paths;
    RecordingUi ui;
    FakeComm comm;
    // s is built from ui and comm, which are declared above it and so constructed first; moving it
    // above them would hand it unconstructed members.
    SharedState s{ui, comm};
    ListedPorts ports;

  private:
    std::filesystem::path root_;
};
