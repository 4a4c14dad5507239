// Input-event texts from a hostile host: each line is one datagram. A parsed
// event must apply without fault, and a text that parses must parse the same
// way again (the parser keeps no state).
#include "platform/FakeInputInjector.h"
#include "viewing/InputEvent.h"

#include <QByteArray>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    FakeInputInjector injector;
    for (const QByteArray& text : input.split('\n')) {
        const auto event = viewing::parseInputEvent(text);
        if (event != viewing::parseInputEvent(text)) std::abort();
        if (!event) continue;
        if (event->kind != viewing::InputEvent::Kind::Pointer && text.size() > 12) std::abort();
        viewing::applyInputEvent(*event, injector);
    }
    return 0;
}
