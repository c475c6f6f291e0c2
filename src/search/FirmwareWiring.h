#pragma once
// The firmware operations of the program as the start-up download, the update
// button, the search and the headless front end call them: the web download,
// the firmware store and the programming run through the bootloader.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "search/FirmwareSteps.h"

struct SharedState;

// The program's own firmware steps on s (its firmware places, network and port).
FirmwareSteps ProgramFirmwareSteps(SharedState& s);

// Makes a code file the current firmware of its model for this run of the
// program only: it is read and its code image made, but it is not filed in the
// store, so the store's own file of that model stays as it was. False when it
// is missing or not accepted.
bool LoadCodeFileAsCurrent(SharedState& s, const std::string& file);

// The web download of firmware files on a thread of its own, so that the
// window keeps answering while a slow server sends: one download at a time,
// its result handed back on the thread that asked for it.
class BackgroundFetch {
  public:
    using Deliver = std::function<void(std::function<void()>)>;

    // cancel ends a running download at once (from any thread); deliver runs a
    // call later on the owner's thread (the window's event loop).
    BackgroundFetch(std::function<void()> cancel, Deliver deliver);
    ~BackgroundFetch();
    BackgroundFetch(const BackgroundFetch&) = delete;
    BackgroundFetch& operator=(const BackgroundFetch&) = delete;

    // Starts fetch on the download thread unless a download runs already;
    // either way done gets the result of the download on the owner's thread
    // once it has ended. Owner's thread only.
    void Run(std::function<bool()> fetch, std::function<void(bool fetched)> done);
    bool Running() const;

    // Ends a running download (it fails at once); does not wait.
    void Cancel();
    // Cancel, then wait for the download thread; the waiting calls are
    // dropped. For the end of the program.
    void Stop();

  private:
    struct Waiting {
        bool running = false;
        std::vector<std::function<void(bool)>> calls;
    };
    std::function<void()> cancel_;
    Deliver deliver_;
    std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
    std::thread thread_;
};
