/*
 * Keeps a JSON file beside a project file, with the identity of each record and, where there are
 * any, measurements and scenes. BuildCompanion writes the text and ParseCompanion reads it back;
 * SaveCompanionFile and LoadCompanionFile add the file access. The parser checks type and range
 * before it converts a value, and a failed check on a record, a measurement or a scene's settings
 * gives up the whole file. The caller then gets a state and a message with an empty companion,
 * never part of the contents.
 */
#include "model/ProjectCompanion.h"

#include "model/ProjectFile.h"

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

using json = nlohmann::ordered_json;

namespace {

// A companion of a few kilobytes; anything far larger is no companion.
constexpr std::size_t kMaxCompanionBytes = 1 << 20;

// Messages name the file without its directories.
std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The companion in the result is left empty, so records read before the fault was found do not
// reach the caller.
CompanionContents Damaged(const std::string& fileName, const std::string& why)
{
    return {CompanionState::Damaged,
            {},
            "The loudspeaker file " + fileName + " is damaged (" + why +
                "); the Project's records go to the loudspeakers by row."};
}

// Each point becomes a pair of frequency and level rounded to two decimals, 1234.567 to 1234.57.
// If the two lists differ in length, the points stop at the shorter one.
json MeasurementsJson(const CompanionMeasurements& measurements)
{
    json list = json::array();
    for (const CompanionMeasurement& m : measurements.list) {
        json points = json::array();
        for (std::size_t i = 0; i < m.hz.size() && i < m.db.size(); ++i)
            points.push_back(json::array({std::round(m.hz[i] * 100.0) / 100.0, std::round(m.db[i] * 100.0) / 100.0}));
        json one;
        one["record"] = m.record;
        one["name"] = m.name;
        one["shown"] = m.shown;
        one["points"] = std::move(points);
        list.push_back(std::move(one));
    }
    json section;
    section["normaliseHz"] = measurements.normaliseHz;
    section["list"] = std::move(list);
    return section;
}

// A file without the section has no measurements; a wrong one is a damaged file.
bool ReadMeasurements(const json& doc, CompanionMeasurements& to)
{
    const auto section = doc.find("measurements");
    if (section == doc.end())
        return true;
    if (!section->is_object())
        return false;
    const auto hz = section->find("normaliseHz");
    if (hz != section->end()) {
        // The type is tested first because get throws on a value of another type. Both 20 and
        // 20000 are accepted, and a missing value leaves the default.
        if (!hz->is_number() || hz->get<double>() < 20.0 || hz->get<double>() > 20000.0)
            return false;
        to.normaliseHz = hz->get<double>();
    }
    const auto list = section->find("list");
    if (list == section->end())
        return true;
    if (!list->is_array())
        return false;
    for (const json& m : *list) {
        if (!m.is_object())
            return false;
        CompanionMeasurement one;
        const auto record = m.find("record");
        const auto name = m.find("name");
        const auto shown = m.find("shown");
        const auto points = m.find("points");
        // `record` and `points` are required, while `name` and `shown` may be missing. The number
        // is compared as long long, so an oversized one is refused before it is narrowed to int.
        if (record == m.end() || !record->is_number_integer() || record->get<long long>() < 0 ||
            record->get<long long>() > 255 || points == m.end() || !points->is_array())
            return false;
        one.record = static_cast<int>(record->get<long long>());
        if (name != m.end()) {
            if (!name->is_string())
                return false;
            one.name = name->get<std::string>();
        }
        if (shown != m.end()) {
            if (!shown->is_boolean())
                return false;
            one.shown = shown->get<bool>();
        }
        for (const json& p : *points) {
            // The size is tested before p[0] and p[1] are touched. One bad point refuses the whole
            // section.
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number() || p[0].get<double>() <= 0.0)
                return false;
            one.hz.push_back(p[0].get<double>());
            one.db.push_back(p[1].get<double>());
        }
        to.list.push_back(std::move(one));
    }
    return true;
}

// Two lower-case digits a byte, high half first: 47 gives "2f".
std::string Hex(std::span<const std::uint8_t> bytes)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// The reverse of Hex, taking capitals too. An odd length or a character that is no digit gives
// nothing; empty text gives an empty list, which ParseScenes refuses by its size.
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        // Marks a character that is no hexadecimal digit; the loop tests for it before combining
        // the halves.
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// The settings as the project file's 44-byte record, in hexadecimal.
json BuildScenes(const std::vector<Scene>& scenes)
{
    json out = json::array();
    for (const Scene& scene : scenes) {
        json loudspeakers = json::array();
        for (const SceneLoudspeaker& l : scene.loudspeakers) {
            // BuildProject takes a list of records, so the one record goes in as an array of one.
            const LoudspeakerSettings one[] = {l.settings};
            // A negative id means none and is written as null; ParseScenes then leaves the id at
            // its default.
            loudspeakers.push_back(json{{"id", l.id >= 0 ? json(l.id) : json(nullptr)},
                                        {"name", l.name},
                                        {"settings", Hex(BuildProject(one))}});
        }
        out.push_back(json{{"name", scene.name}, {"loudspeakers", std::move(loudspeakers)}});
    }
    return out;
}

// False when the section is there but not as this program writes it.
bool ParseScenes(const json& doc, std::vector<Scene>& scenes)
{
    const auto section = doc.find("scenes");
    if (section == doc.end())
        return true;
    if (!section->is_array())
        return false;
    for (const json& s : *section) {
        // `contains` goes before each [] because looking up a missing key in a const object is
        // undefined.
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("loudspeakers") ||
            !s["loudspeakers"].is_array())
            return false;
        Scene scene;
        scene.name = s["name"].get<std::string>();
        for (const json& l : s["loudspeakers"]) {
            if (!l.is_object() || !l.contains("settings") || !l["settings"].is_string())
                return false;
            SceneLoudspeaker one;
            // A missing or null id is accepted, but one that is present must be a whole number
            // from 0 to 255.
            if (const auto id = l.find("id"); id != l.end() && !id->is_null()) {
                if (!id->is_number_integer() || id->get<long long>() < 0 || id->get<long long>() > 255)
                    return false;
                one.id = static_cast<int>(id->get<long long>());
            }
            // The name is optional: anything but a string is passed over and the default stays.
            if (const auto name = l.find("name"); name != l.end() && name->is_string())
                one.name = name->get<std::string>();
            const auto bytes = FromHex(l["settings"].get<std::string>());
            // Exactly one record's bytes are wanted, so text that is too short, or holds several
            // records, is refused before ParseProject sees it.
            if (!bytes || bytes->size() != LoudspeakerSettings::kSize)
                return false;
            const ProjectContents record = ParseProject(*bytes);
            if (record.result != FileResult::Ok || record.records.size() != 1)
                return false;
            one.settings = record.records[0];
            scene.loudspeakers.push_back(std::move(one));
        }
        scenes.push_back(std::move(scene));
    }
    return true;
}

} // namespace

std::string CompanionPath(const std::string& projectPath)
{
    // Appended, not put in place of the extension: "a.x" gets "a.x.json", so projects that differ
    // only in extension keep separate companions.
    return projectPath + ".json";
}

std::string BuildCompanion(const ProjectCompanion& companion)
{
    json records = json::array();
    for (const CompanionRecord& r : companion.records) {
        json one;
        // Negative stands for unknown here and for the model below; null reads back as the
        // default.
        one["id"] = r.id >= 0 ? json(r.id) : json(nullptr);
        one["name"] = r.name;
        one["group"] = r.group;
        one["model"] = r.model >= 0 ? json(r.model) : json(nullptr);
        one["release"] = r.release;
        records.push_back(std::move(one));
    }
    json doc;
    doc["version"] = kCompanionVersion;
    doc["records"] = std::move(records);
    // Empty sections are left out, and the parser takes a missing one as empty. Without
    // measurements normaliseHz is not written either.
    if (!companion.measurements.list.empty())
        doc["measurements"] = MeasurementsJson(companion.measurements);
    if (!companion.scenes.empty())
        doc["scenes"] = BuildScenes(companion.scenes);
    return doc.dump(2) + "\n";
}

CompanionContents ParseCompanion(const std::string& text, const std::string& fileName)
{
    // The false turns exceptions off: broken text comes back as a discarded value, tested next.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return Damaged(fileName, "not a JSON object");
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer())
        return Damaged(fileName, "no version");
    // Tested before the rest is read, so a newer layout is reported as newer and not as damaged.
    // An equal or lower version goes on.
    if (version->get<long long>() > kCompanionVersion)
        return {CompanionState::Newer,
                {},
                "The loudspeaker file " + fileName + " was written by a newer version of the editor (version " +
                    std::to_string(version->get<long long>()) +
                    "); the Project's records go to the loudspeakers by row."};
    const auto records = doc.find("records");
    if (records == doc.end() || !records->is_array())
        return Damaged(fileName, "no records");
    CompanionContents contents;
    contents.state = CompanionState::Read;
    for (const json& r : *records) {
        if (!r.is_object())
            return Damaged(fileName, "a record is not an object");
        CompanionRecord record;
        // A missing or null key succeeds and leaves `to` at its default. A fraction, a string or a
        // number outside low to high fails: 256 is refused for an id.
        const auto number = [&](const char* key, int low, int high, int& to) {
            const auto it = r.find(key);
            if (it == r.end() || it->is_null())
                return true;
            if (!it->is_number_integer() || it->get<long long>() < low || it->get<long long>() > high)
                return false;
            to = static_cast<int>(it->get<long long>());
            return true;
        };
        // A missing key keeps the default, but null is refused here, unlike for the numbers.
        const auto string = [&](const char* key, std::string& to) {
            const auto it = r.find(key);
            if (it == r.end())
                return true;
            if (!it->is_string())
                return false;
            to = it->get<std::string>();
            return true;
        };
        if (!number("id", 0, 255, record.id) || !number("group", 0, 255, record.group) ||
            !number("model", 0, 255, record.model) || !string("name", record.name) ||
            !string("release", record.release))
            return Damaged(fileName, "a record has a wrong value");
        contents.companion.records.push_back(std::move(record));
    }
    // This may have stored some entries when it fails; Damaged returns a fresh result, so they are
    // dropped with `contents`.
    if (!ReadMeasurements(doc, contents.companion.measurements))
        return Damaged(fileName, "a measurement has a wrong value");
    if (!ParseScenes(doc, contents.companion.scenes))
        return Damaged(fileName, "a scene has a wrong value");
    return contents;
}

bool SaveCompanionFile(const std::string& projectPath, const ProjectCompanion& companion, std::error_code& error,
                       const ChunkWriter& writer)
{
    // Kept in a local because the span passed below points into it until ReplaceFile returns.
    const std::string text = BuildCompanion(companion);
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    return ReplaceFile(CompanionPath(projectPath), std::span(data, text.size()), error, writer);
}

CompanionContents LoadCompanionFile(const std::string& projectPath)
{
    const std::string path = CompanionPath(projectPath);
    std::error_code error;
    std::error_code exists;
    // No companion is not an error: the default result is returned without a damage message. With
    // an error code this overload does not throw, and a failed check counts as missing.
    if (!std::filesystem::exists(path, exists))
        return {};
    const auto prefix = ReadFilePrefix(path, kMaxCompanionBytes, ReadExtent::WholeLength, error);
    if (!prefix)
        return Damaged(FileNameOf(path), "it cannot be read");
    // Compares the file's length, not the number of bytes read. It comes before parsing, since
    // JSON cut off at the limit would otherwise be reported as not a JSON object.
    if (prefix->length > kMaxCompanionBytes)
        return Damaged(FileNameOf(path), "too large");
    return ParseCompanion(std::string(prefix->bytes.begin(), prefix->bytes.end()), FileNameOf(path));
}
