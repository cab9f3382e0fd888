/*
 * Keeps the remote's settings in the settings store and runs the server by them. Apply saves new
 * settings and goes through Serve, which stops the running server and starts it afresh; the
 * constructor does the same with what was stored. Changes in the server or in the settings end in
 * Tell, which calls the listeners.
 */
#include "server/RemoteAccess.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

constexpr const char* kSection = "Remote";

} // namespace

CRemoteAccess::CRemoteAccess(CSystemSession& session, ITimerService& timers, ISettingsStore& settings)
    : store_(settings), server_(session, timers, settings)
{
    settings_.on = store_.GetInt(kSection, "On", 0) != 0;
    // An absent key keeps the default that settings_ was made with.
    settings_.address = store_.GetString(kSection, "Address").value_or(settings_.address);
    settings_.port = store_.GetInt(kSection, "Port", settings_.port);
    settings_.certificateFile = store_.GetString(kSection, "Certificate").value_or("");
    settings_.keyFile = store_.GetString(kSection, "Key").value_or("");
    server_.SetChanged([this] { Tell(); });
    if (settings_.on)
        Serve();
}

CRemoteAccess::~CRemoteAccess()
{
    // Stop can still report changes, and they must not reach listeners while this object goes.
    server_.SetChanged({});
    server_.Stop();
}

void CRemoteAccess::Serve()
{
    problem_.clear();
    server_.Stop();
    if (!settings_.on)
        return;
    RemoteOptions options;
    options.address = settings_.address;
    options.port = settings_.port;
    options.certificateFile = settings_.certificateFile;
    options.keyFile = settings_.keyFile;
    if (!server_.Start(options))
        problem_ = server_.Problem();
}

// The settings are stored even when the server cannot start with them; the result is then false.
// Turning the remote off leaves no problem and gives true.
bool CRemoteAccess::Apply(const RemoteAccessSettings& settings, std::string& problem)
{
    settings_ = settings;
    store_.SetInt(kSection, "On", settings_.on ? 1 : 0);
    store_.SetString(kSection, "Address", settings_.address);
    store_.SetInt(kSection, "Port", settings_.port);
    store_.SetString(kSection, "Certificate", settings_.certificateFile);
    store_.SetString(kSection, "Key", settings_.keyFile);
    store_.Flush();
    Serve();
    Tell();
    problem = problem_;
    return problem_.empty();
}

std::vector<RemoteDeviceRow> CRemoteAccess::Devices() const
{
    std::vector<RemoteDeviceRow> rows;
    // Rows keep the order of the server's list, since Revoke takes an index into it.
    for (const CRemoteDevices::Device& d : server_.Devices().List())
        rows.push_back({d.name, d.created, d.lastUse});
    return rows;
}

std::vector<RemoteAddressChoice> CRemoteAccess::Addresses() const
{
    std::vector<RemoteAddressChoice> choices{{"127.0.0.1", "This computer only"}};
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : i.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            choices.push_back({a.toString().toStdString(), i.humanReadableName().toStdString()});
        }
    }
    choices.push_back({"0.0.0.0", "Every network"});
    return choices;
}

int CRemoteAccess::AddListener(std::function<void()> changed)
{
    // Handles count up from 1 and are not given twice, so an old one cannot remove a newer
    // listener.
    listeners_[next_] = std::move(changed);
    return next_++;
}

void CRemoteAccess::Tell()
{
    // A listener may remove itself while told.
    const auto listeners = listeners_;
    // A listener removed by an earlier one in this round is skipped; one added now waits for the
    // next round.
    for (const auto& [handle, changed] : listeners) {
        if (listeners_.count(handle) != 0 && changed)
            changed();
    }
}
