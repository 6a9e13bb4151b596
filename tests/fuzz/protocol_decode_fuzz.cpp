// Feeds arbitrary packets to every message decoder. A decoder must never read past the packet
// (the sanitizers catch that), and whatever it accepts must encode back to a packet that decodes
// to the same fields.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "common/protocol/messages.h"

namespace {

template <class M>
void roundtrip(const uint8_t* data, size_t size) {
    M first{};
    if (!msgdecode(data, size, first)) return;
    uint8_t buf[MSG_MAX];
    size_t n = msgencode(buf, first);
    M second{};
    if (!msgdecode(buf, n, second)) abort();
    if constexpr (!std::is_empty_v<M>)
        if (memcmp(&first, &second, sizeof first) != 0) abort();
}

template <class... M>
void roundtripall(const uint8_t* data, size_t size) {
    (roundtrip<M>(data, size), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    roundtripall<MsgPositionClient, MsgPositionServer, MsgFacingClient, MsgFacingServer,
                 MsgWalkKeysClient, MsgWalkKeysServer, MsgActionKeysClient, MsgActionKeysServer,
                 MsgHitClient, MsgHitServer, MsgGrenadeClient, MsgGrenadeServer, MsgToolClient,
                 MsgToolServer, MsgColorClient, MsgColorServer, MsgTeamJoin, MsgTeamChange,
                 MsgTeamWeaponNotice, MsgTeamExisting, MsgEventObjectHeight, MsgEventIntelTaken,
                 MsgEventIntelDropped, MsgEventCapture, MsgEventWinningCapture, MsgEventRefill,
                 MsgSpawn, MsgBlockClient, MsgBlockServer, MsgLeave, MsgGameState, MsgKill,
                 MsgChatClient, MsgChatPlayer, MsgChatServer>(data, size);
    MsgMapRow row{};
    if (msgdecode(data, size, row) && (row.columns != data + 1 || row.len != size - 1)) abort();
    return 0;
}
