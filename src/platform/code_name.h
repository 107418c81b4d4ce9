#pragma once

#include <QString>

namespace ravelmon {

// A code and the name it stands for (look-up lists).
struct CodeName {
    QString code;
    QString name;
};

} // namespace ravelmon
