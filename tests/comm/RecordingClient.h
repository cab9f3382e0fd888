#pragma once

#include "comm/LineClient.h"

#include <cstdio>
#include <string>
#include <vector>

// Writes down every call the line makes, one short text per call.
class RecordingClient final : public ILineClient {
public:
    std::vector<std::string> calls;

    void OnReplyTimeout(int code, int device) override { Add("timeout " + std::to_string(code), device, {}); }
    void OnStatusReply(int device, std::span<const std::uint8_t, 8> data) override { Add("status", device, data); }
    void OnInfoBlockReply(int device, std::span<const std::uint8_t, 26> payload) override
    {
        Add("info", device, payload.first(2));
    }
    void OnSettingsBlockReply(int device, std::span<const std::uint8_t, 36> payload) override
    {
        Add("settings", device, payload.first(2));
    }
    void OnIdentifyReply(int device, std::uint8_t model) override
    {
        Add("identify", device, std::span<const std::uint8_t>(&model, 1));
    }
    void OnIdentityReply(int device, std::span<const std::uint8_t, 4> status) override
    {
        Add("identity", device, status);
    }
    void OnLineLost() override { calls.push_back("lost"); }
    void OnLineBack() override { calls.push_back("back"); }

private:
    void Add(const std::string& what, int device, std::span<const std::uint8_t> bytes)
    {
        std::string text = what + " " + std::to_string(device);
        char hex[4];
        for (const std::uint8_t b : bytes) {
            std::snprintf(hex, sizeof hex, " %02X", b);
            text += hex;
        }
        calls.push_back(text);
    }
};
