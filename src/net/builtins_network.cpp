// The networking built-ins: sockets and servers in the socket table, connecting, sending, resolving,
// timeouts and the connect and reliable-UDP settings.
#include "net/builtins_network.h"

#include <string_view>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "net/net_state.h"
#include "net/network.h"
#include "net/reliable_udp.h"
#include "net/socket.h"
#include "script/runtime_error.h"

namespace {

// The built-ins here store a default result first, then check the arguments, and only after that
// read them and call the socket table or a socket, so an early return leaves the default behind.
// Connecting, creating a server and sending a datagram each have a framed and a raw form that
// share one helper and differ in its raw flag. Sockets and buffers are passed as ids and looked up
// again on each call. The settings changed at the end are read later by the connect code, and a
// table ties script names to the routines.
bool IsNumber(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The call's arguments against kinds ('n' a number, 's' a text); reports the script error and answers
// false when they do not match.
bool CheckArgs(int32_t argc, RValue* args, std::string_view kinds) {
    // The count is tested first because the loop below uses the argument index on kinds as well;
    // an equal length keeps that index in range.
    if (argc != static_cast<int32_t>(kinds.size())) {
        Code_RuntimeError("Illegal argument count", false);
        return false;
    }
    for (int32_t i = 0; i < argc; ++i) {
        const RValue* value = Arg_Value(argc, args, i);
        // Any letter other than 'n' asks for a text, so a new kind of argument needs its own case
        // here.
        const bool ok = kinds[static_cast<size_t>(i)] == 'n' ? IsNumber(value) : RValue_Kind(value) == VALUE_STRING;
        if (!ok) {
            Code_RuntimeError("Illegal argument type", false);
            return false;
        }
    }
    return true;
}

// The bytes to send: size clipped to the buffer's data.
int32_t SendSize(const IBuffer* buffer, int32_t size) {
    // With a buffer of 100 bytes, a size of -5 gives 0, 40 stays 40 and 250 becomes 100. The
    // callers send from the start of the data, so this bound keeps the read inside the buffer.
    if (size < 0) return 0;
    return size > buffer->size ? buffer->size : size;
}

void Connect(RValue& result, int32_t argc, RValue* args, bool raw) {
    Result_Real(result, 0);
    if (!CheckArgs(argc, args, "nsn")) return;
    const int32_t id = Arg_Int32(argc, args, 0);
    if (id < 0) {
        Code_RuntimeError("Illegal socket index", false);
        return;
    }
    // Only a socket of the table can connect: a free slot, a server or an id beyond the table cannot.
    SSocketSlot* slot = Network_Slot(id);
    if (!slot || !slot->socket) {
        Code_RuntimeError("Illegal socket index", false);
        Result_Real(result, -1);
        return;
    }
    const char* host = Arg_String(argc, args, 1);
    const int32_t port = Arg_Int32(argc, args, 2);
    // The raw form ends with the connection itself, while kxSocket::Connect adds the greeting
    // exchange, or leaves it to CheckConnect when connects do not block.
    Result_Real(result, raw ? slot->socket->ConnectRaw(host, port) : slot->socket->Connect(host, port));
}

void CreateServer(RValue& result, int32_t argc, RValue* args, bool raw) {
    Result_Real(result, -1);
    if (!CheckArgs(argc, args, "nnn")) return;
    Result_Real(result, Network_CreateServer(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1),
                                             Arg_Int32(argc, args, 2), raw));
}

void SendUdp(RValue& result, int32_t argc, RValue* args, bool raw) {
    Result_Real(result, -1);
    if (!CheckArgs(argc, args, "nsnnn")) return;
    const int32_t id = Arg_Int32(argc, args, 0);
    kxSocket* socket = Network_SlotSocket(id);
    const int32_t bufferIndex = Arg_Int32(argc, args, 3);
    IBuffer* buffer = Buffer_Get(bufferIndex);
    // An unknown socket or buffer leaves -1 without a script error.
    if (!socket || !buffer) return;
    const char* host = Arg_String(argc, args, 1);
    const int32_t port = Arg_Int32(argc, args, 2);
    const int32_t size = SendSize(buffer, Arg_Int32(argc, args, 4));
    // Only the framed form honours the reliable setting; a raw send on a reliable socket still
    // goes out as a plain datagram. On the plain paths 20 bytes report 32 when framed, because the
    // 12 header bytes count, and 20 when raw.
    if (!raw && socket->reliable)
        Result_Real(result, Rely_SendReliable(id, host, port, bufferIndex, size));
    else
        Result_Real(result, socket->SendUdp(host, port, buffer->data, size, !raw));
}

}  // namespace

CL_BUILTIN(F_NetworkCreateSocket) {
    Result_Real(result, -1);
    if (!CheckArgs(argc, args, "n")) return;
    // The two creating forms differ only in the last two values: false with 0 here, true with the
    // script's second number in the extended form.
    Result_Real(result, Network_CreateSocket(Arg_Int32(argc, args, 0), false, 0));
}

CL_BUILTIN(F_NetworkCreateSocketExt) {
    Result_Real(result, -1);
    if (!CheckArgs(argc, args, "nn")) return;
    Result_Real(result, Network_CreateSocket(Arg_Int32(argc, args, 0), true, Arg_Int32(argc, args, 1)));
}

CL_BUILTIN(F_NetworkCreateServer) { CreateServer(result, argc, args, false); }
CL_BUILTIN(F_NetworkCreateServerRaw) { CreateServer(result, argc, args, true); }
CL_BUILTIN(F_NetworkConnect) { Connect(result, argc, args, false); }
CL_BUILTIN(F_NetworkConnectRaw) { Connect(result, argc, args, true); }

CL_BUILTIN(F_NetworkSendPacket) {
    Result_Real(result, -1);
    if (!CheckArgs(argc, args, "nnn")) return;
    kxSocket* socket = Network_SlotSocket(Arg_Int32(argc, args, 0));
    IBuffer* buffer = Buffer_Get(Arg_Int32(argc, args, 1));
    if (!socket || !buffer) return;
    // SendPacket puts the frame header in front, so a complete send of 20 bytes reports 32.
    Result_Real(result, socket->SendPacket(buffer->data, SendSize(buffer, Arg_Int32(argc, args, 2))));
}

CL_BUILTIN(F_NetworkSendRaw) {
    Result_Real(result, -1);
    if (!CheckArgs(argc, args, "nnn")) return;
    kxSocket* socket = Network_SlotSocket(Arg_Int32(argc, args, 0));
    IBuffer* buffer = Buffer_Get(Arg_Int32(argc, args, 1));
    if (!socket || !buffer) return;
    // The bytes go out without a header, so the receiver gets no packet boundaries from this side.
    Result_Real(result, socket->Send(buffer->data, SendSize(buffer, Arg_Int32(argc, args, 2))));
}

CL_BUILTIN(F_NetworkSendBroadcast) {
    Result_Real(result, -1);
    if (!CheckArgs(argc, args, "nnnn")) return;
    kxSocket* socket = Network_SlotSocket(Arg_Int32(argc, args, 0));
    IBuffer* buffer = Buffer_Get(Arg_Int32(argc, args, 2));
    // A bad buffer raises a script error here and is tested before the socket; a bad socket only
    // leaves -1.
    if (!buffer) {
        Code_RuntimeError("Illegal Buffer ID", false);
        return;
    }
    if (!socket) return;
    const int32_t size = SendSize(buffer, Arg_Int32(argc, args, 3));
    const int sent = socket->SendBroadcast(Arg_Int32(argc, args, 1), buffer->data, size);
    // SendBroadcast answers 0 for success, which becomes the clipped size: asking for 500 bytes of
    // a 64-byte buffer reports 64. Other answers pass through unchanged.
    Result_Real(result, sent == 0 ? size : sent);
}

CL_BUILTIN(F_NetworkSendUdp) { SendUdp(result, argc, args, false); }
CL_BUILTIN(F_NetworkSendUdpRaw) { SendUdp(result, argc, args, true); }

CL_BUILTIN(F_NetworkResolve) {
    Result_String(result, nullptr);
    if (!CheckArgs(argc, args, "s")) return;
    // The text is handed over to the result and must not be freed here. When resolving gives null,
    // the result set at the start stays.
    if (char* text = Socket_ResolveToText(Arg_String(argc, args, 0))) Result_OwnedText(result, text);
}

CL_BUILTIN(F_NetworkReceivePacket) {
    Result_Real(result, 0);
    if (!CheckArgs(argc, args, "nnn")) return;
    if (!Buffer_Get(Arg_Int32(argc, args, 1))) Code_RuntimeError("Illegal Buffer ID", false);
}

CL_BUILTIN(F_NetworkDestroy) {
    Result_Real(result, -1);
    if (!CheckArgs(argc, args, "n")) return;
    Network_DestroySocket(Arg_Int32(argc, args, 0));
}

CL_BUILTIN(F_NetworkSetTimeout) {
    Result_Real(result, 0);
    if (!CheckArgs(argc, args, "nnn")) return;
    kxSocket* socket = Network_SlotSocket(Arg_Int32(argc, args, 0));
    // An unknown socket leaves the 0 stored above and raises no error.
    if (!socket) return;
    Result_Real(result, socket->SetTimeouts(Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2)));
}

CL_BUILTIN(F_NetworkSetConfig) {
    Result_Real(result, 0);
    if (argc != 2) {
        Code_RuntimeError("Illegal argument count", false);
        return;
    }
    if (!IsNumber(Arg_Value(argc, args, 0)) && !IsNumber(Arg_Value(argc, args, 1))) {
        Code_RuntimeError("Illegal argument type", false);
        return;
    }
    const int32_t parameter = static_cast<int32_t>(Arg_Number(argc, args, 0));
    const double value = Arg_Number(argc, args, 1);
    // Parameters 0 and 1 change settings shared by all sockets; 2 and 3 change one socket, whose
    // id is the second argument.
    switch (parameter) {
        // The value is in milliseconds, as the expiry test multiplies it by 1000 to compare
        // microseconds. The fraction is cut off: 2500.9 becomes 2500.
        case 0: g_Net.sockets.connectTimeout = static_cast<int32_t>(value); break;
        // kxSocket::Connect reads this after its raw connect to decide whether the handshake runs
        // at once or step by step.
        case 1: g_Net.sockets.nonBlockingConnect = value > 0.5; break;
        case 2:
        case 3:
            // Parameter 2 turns reliable sending and receiving on and 3 turns it off; an id
            // without a socket is ignored.
            if (SSocketSlot* slot = Network_Slot(Arg_Int32(argc, args, 1)); slot && slot->socket)
                slot->socket->reliable = parameter == 2;
            break;
        default:
            Code_RuntimeError("network_set_config : unknown parameter", false);
            Result_Real(result, -1);
            break;
    }
}

namespace {

// The number after each routine equals the argument count the routine itself checks, such as 5 for
// network_send_udp and its "nsnnn". Change both together.
constexpr BuiltinEntry kNetworkRows[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1, 0},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2, 0},
    {"network_create_server", F_NetworkCreateServer, 3, 0},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3, 0},
    {"network_connect", F_NetworkConnect, 3, 0},
    {"network_connect_raw", F_NetworkConnectRaw, 3, 0},
    {"network_send_packet", F_NetworkSendPacket, 3, 0},
    {"network_send_raw", F_NetworkSendRaw, 3, 0},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4, 0},
    {"network_send_udp", F_NetworkSendUdp, 5, 0},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5, 0},
    {"network_resolve", F_NetworkResolve, 1, 0},
    {"network_receive_packet", F_NetworkReceivePacket, 3, 0},
    {"network_destroy", F_NetworkDestroy, 1, 0},
    {"network_set_timeout", F_NetworkSetTimeout, 3, 0},
    {"network_set_config", F_NetworkSetConfig, 2, 0},
};

}  // namespace

std::span<const BuiltinEntry> Network_BuiltinRows() { return kNetworkRows; }
