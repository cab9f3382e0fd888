/*
 * Holds the paired devices as a list in memory and as numbered entries in the settings store. The
 * constructor loads the list, Add and Revoke write it back at once, and Touch only marks it
 * changed until Flush. A device is known by its token's hash, so Find hashes what it is given and
 * compares. An index from Find holds only until the next Revoke, which moves later devices down by
 * one.
 */
#include "server/RemoteDevices.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

namespace {

constexpr const char* kSection = "RemoteDevices";

// Stored entries count from 1: "Hash" with index 0 gives "Hash1".
std::string Key(const char* what, std::size_t index)
{
    return what + std::to_string(index + 1);
}

} // namespace

CRemoteDevices::CRemoteDevices(ISettingsStore& settings) : settings_(settings)
{
    const int count = settings_.GetInt(kSection, "Count", 0);
    // A count of zero or less loads nothing, and at most 256 entries are read whatever it says.
    for (std::size_t i = 0; count > 0 && i < static_cast<std::size_t>(count) && i < 256; ++i) {
        Device d;
        d.hash = settings_.GetString(kSection, Key("Hash", i)).value_or("");
        d.name = settings_.GetString(kSection, Key("Name", i)).value_or("");
        d.created = settings_.GetString(kSection, Key("Created", i)).value_or("");
        d.lastUse = settings_.GetString(kSection, Key("LastUse", i)).value_or("");
        // A hash that is not one pairs nobody.
        if (d.hash.size() == 64)
            devices_.push_back(d);
    }
}

std::string CRemoteDevices::Hash(const std::string& token)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256).toHex().toStdString();
}

std::string CRemoteDevices::Now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

std::string CRemoteDevices::Add(const std::string& name)
{
    // From the system's own source of randomness.
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    const std::string token = bytes.toHex().toStdString();
    // Only the hash stays in the list; the token itself goes to the caller alone.
    devices_.push_back({Hash(token), name, Now(), Now()});
    Write();
    return token;
}

int CRemoteDevices::Find(const std::string& token) const
{
    // A token is 32 bytes in hexadecimal, so 64 characters; the empty string of an absent cookie
    // ends here.
    if (token.size() != 64)
        return -1;
    const std::string hash = Hash(token);
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].hash == hash)
            return static_cast<int>(i);
    }
    return -1;
}

void CRemoteDevices::Touch(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size())
        return;
    devices_[static_cast<std::size_t>(index)].lastUse = Now();
    touched_ = true;
}

void CRemoteDevices::Revoke(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size())
        return;
    devices_.erase(devices_.begin() + index);
    Write();
}

void CRemoteDevices::Flush()
{
    if (touched_)
        Write();
}

void CRemoteDevices::Write()
{
    // Read before Count is overwritten: with 3 stored and 2 left, entries 1 and 2 are rewritten,
    // entry 3 is blanked and Count becomes 2.
    const int before = settings_.GetInt(kSection, "Count", 0);
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        settings_.SetString(kSection, Key("Hash", i), devices_[i].hash);
        settings_.SetString(kSection, Key("Name", i), devices_[i].name);
        settings_.SetString(kSection, Key("Created", i), devices_[i].created);
        settings_.SetString(kSection, Key("LastUse", i), devices_[i].lastUse);
    }
    // A revoked device's hash is overwritten, not left behind.
    for (std::size_t i = devices_.size(); before > 0 && i < static_cast<std::size_t>(before); ++i) {
        for (const char* what : {"Hash", "Name", "Created", "LastUse"})
            settings_.SetString(kSection, Key(what, i), "");
    }
    settings_.SetInt(kSection, "Count", static_cast<int>(devices_.size()));
    settings_.Flush();
    // The full write has taken the last-use times along.
    touched_ = false;
}
