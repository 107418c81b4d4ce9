#pragma once

#include <QStringList>
#include <memory>

namespace ravelmon {
class Dataset;
class Session;
} // namespace ravelmon

namespace ravelmon::machines {

// The manufacturers table `Fabricantes` as its window keeps it: a deletion asks first, a
// repeated code is refused, and process 325 decides whether the user may change it.
class Manufacturers {
public:
    static constexpr int Process = 325;
    static constexpr const char *DeleteQuestion = "¿DESEA BORRAR EL FABRICANTE?";
    static constexpr const char *DuplicateCode = "Ya existe un fabricante con ese código";

    explicit Manufacturers(Session &s);
    ~Manufacturers();

    void open();
    void close();
    Dataset &table() { return *table_; }

    // First, prior, next, last only when 325 asks a higher level to modify; all nine otherwise.
    int navigatorMask() const;
    bool browseOnly() const;
    // Every manufacturer code, in order, for the code's drop-down list.
    QStringList codes() const;
    // Makes that manufacturer current.
    bool moveTo(const QString &codigo);

private:
    Session &s_;
    std::unique_ptr<Dataset> table_;
};

} // namespace ravelmon::machines
