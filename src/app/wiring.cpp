#include "wiring.h"

#include "platform/session.h"

namespace ravelmon {

shell::MainWindowHooks Wiring::mainWindowHooks()
{
    shell::MainWindowHooks h;
    return h;
}

void Wiring::createResidentWindows(shell::TFMain &)
{
}

} // namespace ravelmon
