/*
 * Speaks sway's IPC framing and reads the answers and events Keyvane uses. Frame builds outgoing
 * messages, FrameReader cuts the incoming byte stream back into typed payloads, and the Read
 * functions turn those payloads into small structs through Qt's JSON parser, giving none or Other
 * when the JSON does not have the expected shape. PressCommand and ReleaseCommand build the "nop"
 * commands that Keyvane's bindings run, and ReadActivation recognizes them again in binding
 * events.
 */
#include "platform/linux/keys/sway_ipc.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cstring>

#include "platform/linux/qt_text.h"

namespace keyvane::sway {

namespace {

constexpr std::string_view kMagic = "i3-ipc";
// Header size: 6 bytes of magic, 4 of length and 4 of type, 14 in all.
constexpr std::size_t kHeader = kMagic.size() + 8;
constexpr std::string_view kPrefix = "nop keyvane:";

std::optional<QJsonDocument> Parse(std::string_view json) {
    QJsonParseError error{};
    // fromRawData wraps the view without copying, which is enough because fromJson parses it at
    // once.
    QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return doc;
}

std::optional<QJsonObject> ParseObject(std::string_view json) {
    const auto doc = Parse(json);
    if (!doc || !doc->isObject()) return std::nullopt;
    return doc->object();
}

// Ids are non-empty and use only lower-case ASCII letters, digits and '-'.
bool IsId(std::string_view id) {
    if (id.empty()) return false;
    for (const char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

}  // namespace

std::string Frame(std::uint32_t type, std::string_view payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string out(kMagic);
    // Length and type are copied byte for byte, so they go out in the host's byte order.
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(&type), 4);
    out.append(payload);
    return out;
}

std::optional<Message> FrameReader::Next() {
    for (;;) {
        const auto magic = buffer_.find(kMagic);
        // Whatever precedes a magic is not a frame; a magic's first bytes may end the buffer.
        const std::size_t junk =
            magic != std::string::npos ? magic : buffer_.size() - std::min(buffer_.size(), kMagic.size() - 1);
        if (junk > 0) {
            buffer_.erase(0, junk);
            skipped_ += junk;
        }
        // Waits for more bytes until a whole header is there.
        if (buffer_.size() < kHeader || magic == std::string::npos) return std::nullopt;
        std::uint32_t length = 0, type = 0;
        std::memcpy(&length, buffer_.data() + kMagic.size(), 4);
        std::memcpy(&type, buffer_.data() + kMagic.size() + 4, 4);
        if (length > kMaxPayload) {
            // An oversized length means this magic did not start a frame: only its six bytes are
            // dropped and the search starts again.
            buffer_.erase(0, kMagic.size());
            skipped_ += kMagic.size();
            continue;
        }
        // The header stays in the buffer until the whole payload has arrived.
        if (buffer_.size() < kHeader + length) return std::nullopt;
        Message m{type, buffer_.substr(kHeader, length)};
        buffer_.erase(0, kHeader + length);
        return m;
    }
}

std::optional<std::vector<CommandResult>> ReadCommandResults(std::string_view json) {
    const auto doc = Parse(json);
    if (!doc || !doc->isArray()) return std::nullopt;
    std::vector<CommandResult> out;
    for (const QJsonValue& v : doc->array()) {
        // One element that is not an object with a boolean "success" rejects the whole answer; a
        // missing "error" gives "".
        if (!v.isObject() || !v.toObject().value("success").isBool()) return std::nullopt;
        const QJsonObject o = v.toObject();
        out.push_back({o.value("success").toBool(), U(o.value("error").toString())});
    }
    return out;
}

bool ReadSubscribed(std::string_view json) {
    const auto o = ParseObject(json);
    // A missing or non-boolean "success" counts as false.
    return o && o->value("success").toBool(false);
}

std::optional<std::string> ReadConfigText(std::string_view json) {
    const auto o = ParseObject(json);
    if (!o || !o->value("config").isString()) return std::nullopt;
    return U(o->value("config").toString());
}

Event ReadEvent(std::uint32_t type, std::string_view json) {
    // Other event types return Other without being parsed.
    if (type != kWorkspaceEvent && type != kBindingEvent && type != kShutdownEvent) return {};
    const auto o = ParseObject(json);
    if (!o) return {};
    const QString change = o->value("change").toString();
    // Shutdown needs only a payload that parses as an object.
    if (type == kShutdownEvent) return {Event::Kind::Shutdown, {}};
    if (type == kWorkspaceEvent) return change == QLatin1String("reload") ? Event{Event::Kind::Reload, {}} : Event{};
    const QJsonValue command = o->value("binding").toObject().value("command");
    // A binding event counts only for "run" with a string command.
    if (change != QLatin1String("run") || !command.isString()) return {};
    return {Event::Kind::Binding, U(command.toString())};
}

std::optional<Activation> ReadActivation(std::string_view command) {
    if (!command.starts_with(kPrefix)) return std::nullopt;
    std::string_view id = command.substr(kPrefix.size());
    // "nop keyvane:ab-1:up" gives id "ab-1" with up set; ":up" is removed once, so "x:up:up"
    // leaves "x:up", which fails the id check.
    const bool up = id.ends_with(":up");
    if (up) id.remove_suffix(3);
    if (!IsId(id)) return std::nullopt;
    return Activation{std::string(id), up};
}

std::string PressCommand(std::string_view id) { return std::string(kPrefix) + std::string(id); }
std::string ReleaseCommand(std::string_view id) { return PressCommand(id) + ":up"; }

}  // namespace keyvane::sway
