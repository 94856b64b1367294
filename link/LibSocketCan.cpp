/*
 * Reads a SocketCAN interface's state. Whether it is up comes from its flags file in the network
 * folder, and its bit rate and controller state come from libsocketcan. Every library method goes
 * through Calls, which loads the library and resolves its four symbols once, on first use. If the
 * library or any symbol is missing, loaded stays false, so reads give 0 or false and setting the
 * rate fails.
 */
#include "link/LibSocketCan.h"

#include <QFile>
#include <dlfcn.h>
#include <linux/can/netlink.h>
#include <net/if.h>

namespace {
// The few calls of libsocketcan the link needs, as its documentation gives them: each
// takes the interface name and returns 0 on success.
struct SocketCanCalls {
    int (*getBitTiming)(const char* name, struct can_bittiming* bt) = nullptr;
    int (*setBitRate)(const char* name, uint32_t bitRate) = nullptr;
    int (*start)(const char* name) = nullptr;
    int (*getState)(const char* name, int* state) = nullptr;
    // True only when all four symbols were resolved.
    bool loaded = false;
};

template <typename F>
void Resolve(void* library, const char* symbol, F* call)
{
    *call = reinterpret_cast<F>(dlsym(library, symbol));
}

const SocketCanCalls& Calls()
{
    // A function-local static is initialised once, even when threads race, and the library handle
    // is kept open for good, so the resolved pointers stay valid.
    static const SocketCanCalls calls = [] {
        SocketCanCalls found;
        void* library = dlopen("libsocketcan.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return found;
        Resolve(library, "can_get_bittiming", &found.getBitTiming);
        Resolve(library, "can_set_bitrate", &found.setBitRate);
        Resolve(library, "can_do_start", &found.start);
        Resolve(library, "can_get_state", &found.getState);
        found.loaded = found.getBitTiming && found.setBitRate && found.start && found.getState;
        return found;
    }();
    return calls;
}
}

LibSocketCan::LibSocketCan(QString name, QString netDir)
    : m_name(std::move(name))
    , m_netDir(std::move(netDir))
{
}

QString LibSocketCan::FlagsPath() const
{
    return m_netDir + u'/' + m_name + QStringLiteral("/flags");
}

bool LibSocketCan::Exists() const
{
    return QFile::exists(FlagsPath());
}

bool LibSocketCan::IsUp()
{
    QFile flags(FlagsPath());
    if (!flags.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    // Base 0 accepts a 0x prefix, so a text such as 0x1003 reads as hex, and 0x1003 & IFF_UP is
    // nonzero.
    const uint value = QString::fromLatin1(flags.readAll()).trimmed().toUInt(&ok, 0);
    // Flags that cannot be read leave the interface to the plugin, as if it were up.
    return !ok || (value & IFF_UP);
}

uint32_t LibSocketCan::BitRate()
{
    const SocketCanCalls& calls = Calls();
    struct can_bittiming timing {};
    // 0 both without the library and when the query fails.
    if (!calls.loaded || calls.getBitTiming(m_name.toLocal8Bit().constData(), &timing) != 0)
        return 0;
    return timing.bitrate;
}

bool LibSocketCan::IsBusOff()
{
    const SocketCanCalls& calls = Calls();
    int state = CAN_STATE_ERROR_ACTIVE;
    return calls.loaded && calls.getState(m_name.toLocal8Bit().constData(), &state) == 0 && state == CAN_STATE_BUS_OFF;
}

bool LibSocketCan::SetBitRateAndStart(uint32_t bitRate)
{
    const SocketCanCalls& calls = Calls();
    const QByteArray name = m_name.toLocal8Bit();
    // The start is attempted only after the rate was accepted; the QByteArray keeps the name alive
    // for both calls.
    return calls.loaded && calls.setBitRate(name.constData(), bitRate) == 0 && calls.start(name.constData()) == 0;
}
