// sway's IPC socket (i3's protocol): messages framed as "i3-ipc", the payload's length and its
// type (both 32-bit, in the machine's byte order), then JSON; and what Keyvane reads of the
// answers. sway is another process: every frame and every answer is checked, and what does not
// read is dropped without disturbing what follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::sway {

// Requests; an answer comes with the request's type.
constexpr std::uint32_t kRunCommand = 0, kSubscribe = 2, kGetConfig = 9;
// Events carry the high bit.
constexpr std::uint32_t kEvent = 0x80000000u;
constexpr std::uint32_t kWorkspaceEvent = kEvent | 0, kBindingEvent = kEvent | 5, kShutdownEvent = kEvent | 6;

// The largest payload taken: a config of a few megabytes fits; a length beyond is not a frame.
constexpr std::uint32_t kMaxPayload = 64u << 20;

std::string Frame(std::uint32_t type, std::string_view payload);

struct Message {
    std::uint32_t type = 0;
    std::string payload;
};

// Cuts the byte stream of a connection into messages. Bytes that do not start a frame (a wrong
// magic, an impossible length) are skipped up to the next "i3-ipc", so one bad frame costs
// only itself.
class FrameReader {
public:
    void Append(std::string_view bytes) { buffer_.append(bytes); }
    std::optional<Message> Next();
    std::size_t Skipped() const { return skipped_; }  // bytes dropped so far

private:
    std::string buffer_;
    std::size_t skipped_ = 0;
};

// The answer to RUN_COMMAND: one result per command run; none when it does not read.
struct CommandResult {
    bool success = false;
    std::string error;
};
std::optional<std::vector<CommandResult>> ReadCommandResults(std::string_view json);
// The answer to SUBSCRIBE: whether sway took the subscription (false when it does not read).
bool ReadSubscribed(std::string_view json);
// The answer to GET_CONFIG: the main config's text.
std::optional<std::string> ReadConfigText(std::string_view json);

// What an event says, of what Keyvane listens to.
struct Event {
    enum class Kind { Other, Binding, Reload, Shutdown };
    Kind kind = Kind::Other;
    std::string command;  // a binding's command, as sway ran it
};
Event ReadEvent(std::uint32_t type, std::string_view json);

// The activation a binding's command stands for: "nop keyvane:<id>" presses the combination,
// "nop keyvane:<id>:up" releases it. Anything else, even close, is none of ours.
struct Activation {
    std::string id;
    bool up = false;
};
std::optional<Activation> ReadActivation(std::string_view command);
std::string PressCommand(std::string_view id);
std::string ReleaseCommand(std::string_view id);

}  // namespace keyvane::sway
