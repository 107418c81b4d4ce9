#include "guarded.h"

#include <exception>

#include "platform/errors.h"
#include "platform/message_box.h"

namespace ravelmon {

bool guarded(MessageBox &msg, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const Abort &) {
    } catch (const UserError &e) {
        msg.error(e.message());
    } catch (const std::exception &e) {
        msg.error(QStringLiteral("Error inesperado: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return false;
}

} // namespace ravelmon
