#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Command line of the simulated line.
struct SimOptions {
    // Loudspeakers 0 .. count-1 unless `ids` names them.
    int count = 3;
    std::vector<int> ids;
    // Per loudspeaker, in the order of the IDs; missing entries take defaults.
    std::vector<int> models;
    std::vector<std::string> names;
    std::vector<int> groups;
    // The level (settings byte 33) each one starts with, as if its stored
    // preset said so; missing entries take the default.
    std::vector<int> levels;
    // Faults.
    int dropPercent = 0;
    int corruptPercent = 0;
    std::set<int> silent;
    // While switched on (SIGUSR2), each loudspeaker is off the line for
    // `silentMs` of every `silentEveryMs`, the k-th one's turn starting
    // k * `silentStepMs` into the cycle; 0 for `silentEveryMs` keeps them
    // all off the line while it is on.
    int silentMs = 0;
    int silentEveryMs = 0;
    int silentStepMs = 0;
    std::uint32_t seed = 1;
    // Transfers: the loudspeaker waiting in its loader (-1 none), data
    // packets or loader blocks answered with NAK (counted from 1 over the
    // run), a CANCEL with `cancelCode` for data packet `cancelAt`, a loader
    // block that fails verification, and how many transfer answers are
    // given before the loudspeakers stop answering (-1: no end).
    int loader = -1;
    std::vector<int> naks;
    int cancelCode = 0;
    int cancelAt = 1;
    int verifyFailAt = 0;
    int stopAnsweringAfter = -1;
    // Where to write the image a dump or the loader received.
    std::string received;
    // The line's speed in bit/s, which the simulator reads no faster than;
    // 0 takes bytes as fast as the terminal gives them.
    int baud = 0;
    // Where to place a symbolic link to the pseudo-terminal, and the frame log.
    std::string link;
    std::string log;
    // Where to write every loudspeaker's state on SIGUSR1 and at the end.
    std::string state;
    bool help = false;
    bool version = false;

    // The IDs in use: `ids`, else 0 .. count-1.
    std::vector<int> Ids() const;
};

// Reads the options after the program name; false with `error` set on a bad one.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);
std::string SimUsage();
