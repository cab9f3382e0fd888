/*
 * Turns the callbacks of a line client into strings, so a test can compare a whole course of
 * events with a plain list. Replies and time-outs pass through Add, which writes a label, the
 * device number and chosen bytes in hex, while loss and return of the line are bare words. One
 * shared vector keeps the order across all kinds.
 */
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
    void OnStatusReply(const line::StatusReply& r) override
    {
        // The filter bits are split into seven-bit halves, high half first: 0x85 is recorded as 01
        // 05.
        const std::uint8_t data[] = {r.reserved,
                                     r.temperature,
                                     r.protection,
                                     r.meterLevel,
                                     r.compLow,
                                     r.compHigh,
                                     static_cast<std::uint8_t>(r.feedbackFilters >> 7),
                                     static_cast<std::uint8_t>(r.feedbackFilters & 0x7F)};
        Add("status", r.device, data);
    }
    void OnInfoBlockReply(const line::InfoBlockReply& r) override
    {
        // Two bytes identify the block and keep the expected text short.
        Add("info", r.device, std::span<const std::uint8_t>(r.payload).first(2));
    }
    void OnSettingsBlockReply(const line::SettingsBlockReply& r) override
    {
        Add("settings", r.device, std::span<const std::uint8_t>(r.payload).first(2));
    }
    void OnIdentifyReply(const line::IdentifyReply& r) override
    {
        Add("identify", r.device, std::span<const std::uint8_t>(&r.model, 1));
    }
    void OnIdentityReply(const line::IdentityReply& r) override { Add("identity", r.device, r.status); }
    void OnLineLost() override { calls.push_back("lost"); }
    void OnLineBack() override { calls.push_back("back"); }

private:
    void Add(const std::string& what, int device, std::span<const std::uint8_t> bytes)
    {
        std::string text = what + " " + std::to_string(device);
        // Exactly a space, two hex digits and the closing zero.
        char hex[4];
        for (const std::uint8_t b : bytes) {
            std::snprintf(hex, sizeof hex, " %02X", b);
            text += hex;
        }
        calls.push_back(text);
    }
};
