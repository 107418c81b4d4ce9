#include "models.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/rights.h"
#include "platform/session.h"

namespace ravelmon::machines {

QStringList ModelsHub::readingMethods()
{
    return {QStringLiteral("Manual mecánicos"), QStringLiteral("Manual electrónicos"), QStringLiteral("Cable serie o Jack"),
            QStringLiteral("Bluetooth / Gprs")};
}

ModelsHub::ModelsHub(Session &s) : s_(s), modelos_(std::make_unique<Dataset>(s.db(), QStringLiteral("Modelos")))
{
    Dataset &m = *modelos_;
    m.setDuplicateKeyMessage(QString::fromUtf8(DuplicateCode));
    m.beforePost.push_back([this](Dataset &d) {
        if (d.field(QStringLiteral("Codigo")).asString().trimmed().isEmpty()) {
            s_.msg().warning(QString::fromUtf8(CodeRequired));
            throw Abort();
        }
    });
    m.beforeDelete.push_back([this](Dataset &) {
        if (!s_.msg().confirm(QString::fromUtf8(DeleteQuestion)))
            throw Abort();
    });
    // The protocol belongs to a reading method: another method drops it.
    m.onFieldChange.push_back([](Dataset &d, const QString &field) {
        if (field.compare(QLatin1String("LEC"), Qt::CaseInsensitive) == 0 && d.isEditing() && !d.isNull(QStringLiteral("ID")))
            d.setValue(QStringLiteral("ID"), QVariant());
    });
}

ModelsHub::~ModelsHub() = default;

void ModelsHub::open()
{
    Rights &r = s_.rights();
    const Access a = r.access(Process);
    rights_.browseOnly = a == Access::BrowseOnly;
    rights_.navigatorMask = rights_.browseOnly ? nav::BrowseSet : nav::FullSet;
    rights_.chartVisible = r.access(ChartProcess) != Access::Hidden;
    rights_.familyUpdate = !rights_.browseOnly && s_.nivel() >= 3;
    modelos_->open();
}

void ModelsHub::close()
{
    if (modelos_->isEditing())
        modelos_->cancel();
    modelos_->close();
}

QStringList ModelsHub::codes() const
{
    return columnTexts(s_.db(), QStringLiteral("SELECT Codigo FROM Modelos ORDER BY Codigo"));
}

QList<ModelsHub::Maker> ModelsHub::manufacturers() const
{
    SqlQuery q(s_.db(), QStringLiteral("SELECT Fabricante, Numero FROM Fabricantes ORDER BY Fabricante"));
    q.exec(QStringLiteral("leyendo los fabricantes"));
    QList<Maker> out;
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString()});
    return out;
}

bool ModelsHub::moveTo(const QString &codigo)
{
    modelos_->checkBrowseMode();
    return modelos_->findKey({codigo});
}

void ModelsHub::codeLeft()
{
    Dataset &m = *modelos_;
    if (m.state() == DsState::Insert && m.field(QStringLiteral("Modelo")).asString().isEmpty())
        m.setValue(QStringLiteral("Modelo"), m.value(QStringLiteral("Codigo")));
}

bool ModelsHub::confirmFamilyUpdate()
{
    const Dataset &m = *modelos_;
    return rights_.familyUpdate && m.isActive() && !m.isEmpty() && s_.msg().confirm(QString::fromUtf8(FamilyQuestion));
}

int ModelsHub::writeFamily()
{
    Dataset &m = *modelos_;
    if (!rights_.familyUpdate || !m.isActive() || m.isEmpty())
        return 0;
    Transaction tx(s_.db());
    const int n = execute(s_.db(), QStringLiteral("UPDATE Recauda SET GrupoModelo = :g WHERE Modelo = :m"),
                          {{QStringLiteral(":g"), m.field(QStringLiteral("GrupoModelo")).asString()},
                           {QStringLiteral(":m"), m.field(QStringLiteral("Codigo")).asString()}});
    tx.commit();
    return n;
}

QList<int> ModelsHub::chartYears() const
{
    QList<int> out;
    for (int y = 2000; y <= s_.today().year(); ++y)
        out << y;
    return out;
}

MachineYear ModelsHub::chart(int year, ChartAmount amount) const
{
    return MachineYear::loadModel(s_.db(), modelos_->field(QStringLiteral("Codigo")).asString(), year, amount);
}

ModelPicker::ModelPicker(Session &s, const QString &tipo)
    : s_(s), tipo_(tipo.trimmed()), models_(std::make_unique<Dataset>(s.db(), QStringLiteral("Modelos"))),
      chosen_(std::make_unique<Dataset>(s.db(), QStringLiteral("ModelAux")))
{
    if (!tipo_.isEmpty())
        models_->setFilter(QStringLiteral("Codigo IN (SELECT Modelo FROM MAQUINAS WHERE Tipo = :tipo)"), {{QStringLiteral(":tipo"), tipo_}});
}

ModelPicker::~ModelPicker() = default;

void ModelPicker::open()
{
    models_->open();
    chosen_->open();
}

void ModelPicker::close()
{
    chosen_->close();
    models_->close();
}

QString ModelPicker::groupTitle() const
{
    return tipo_.isEmpty() ? QStringLiteral(" Modelos") : QStringLiteral("Modelos de Tipo ") + tipo_;
}

void ModelPicker::choose()
{
    if (models_->isEmpty())
        return;
    const QString codigo = models_->field(QStringLiteral("Codigo")).asString();
    if (chosen_->findKey({codigo}))
        return;
    chosen_->appendRecord({{QStringLiteral("Codigo"), codigo}});
}

void ModelPicker::clear()
{
    execute(s_.db(), QStringLiteral("DELETE FROM ModelAux"));
    chosen_->refresh();
}

} // namespace ravelmon::machines
