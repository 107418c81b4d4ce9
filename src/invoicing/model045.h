#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "platform/money.h"
#include "platform/report/report.h"

namespace ravelmon {
class Session;
namespace invoicing {

// The boxes of the model 045 form the user types, as the window starts them.
struct Model045Boxes {
    QString gestor;                          // "Organo Gestor "
    QString ejercicio;                       // " " + year
    QString periodo = QStringLiteral("1");
    QString uno = QStringLiteral("X"), dos, tres, cuatro;   // boxes 20 to 23
    Money doce = Money::fromCents(20);       // box 25
    QString trece = QStringLiteral("1");     // box 26
    Money ventidos, ventitres, venticuatro, venticinco, ventiseis, ventiocho;   // boxes 41 to 46
    QString poblaPie, mesPie, yearPie;       // the date line under the form
};
// The boxes with the year, day and Spanish month name of `now`.
Model045Boxes defaultModel045Boxes(const QDateTime &now);

// How the form is printed.
struct Model045Print {
    int margenTop = 100;     // tenths of a millimetre; the form goes 20 higher than this
    int margenLeft = 100;
    int copias = 1;          // each machine's page this many times, 1 to 9
    bool nombreLocal = true; // print the establishment's name
    QImage picture;          // the paper form, stretched over the page; none: fields on a blank page
};

// The picture file named by the setting "ImpresoModelo045" (relative to the program's folder);
// a null image when there is no setting or the file cannot be read.
QImage model045Picture(Session &s);

// One machine of the form: its own fields, those of the machine that replaced it (`...2`, empty
// when none), and the establishment that prints: the machine's own when it was not replaced,
// else the replacing machine's.
struct Model045Machine {
    QVariantMap fields;
    QString codigo() const { return fields.value(QStringLiteral("Codigo")).toString(); }
};

// The company's type B machines from `desde` to `hasta` (codes) that replaced no other machine,
// and of those the ones still unreplaced outside the scrapyard or the ones replaced, in code order.
std::vector<Model045Machine> model045Machines(Session &s, const QString &empresa, const QString &desde, const QString &hasta);

// TFMancha6: one A4 page per machine (times the copies), every field at a fixed place over the
// form's picture. The company is the one chosen.
class TFMancha6 {
public:
    TFMancha6(Session &s, const QString &empresa, const std::vector<Model045Machine> &machines, const Model045Boxes &boxes,
              const Model045Print &print);
    ~TFMancha6();
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    report::VectorSource rows_;
    report::Layout lay_;
};

} // namespace invoicing
} // namespace ravelmon
