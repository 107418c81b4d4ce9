#pragma once

#include <QList>
#include <QStringList>
#include <memory>

#include "machines/machine_chart_data.h"

namespace ravelmon {
class Dataset;
class Session;
} // namespace ravelmon

namespace ravelmon::machines {

// What the user may do in the models window.
struct ModelsRights {
    int navigatorMask = 0;      // process 300: browse set when it asks a higher level to modify
    bool browseOnly = false;
    bool chartVisible = true;   // process 305
    bool familyUpdate = true;   // the family update of past collections: level 3 and 300 to modify
};

// The models table `Modelos` as the models window keeps it, with its yearly chart and the
// update of the family into past collections. The window only displays and forwards.
class ModelsHub {
public:
    static constexpr int Process = 300;
    static constexpr int ChartProcess = 305;
    static constexpr const char *CodeRequired = "CODIGO DE MODELO OBLIGATORIO (NOMBRE ABREVIADO)";
    static constexpr const char *DeleteQuestion = "¿ESTA SEGURO QUE DESEA BORRAR EL MODELO ACTUAL?";
    static constexpr const char *DuplicateCode = "Ya existe un modelo con ese código";
    static constexpr const char *FamilyQuestion = "¿ Desea modificar TODAS LAS RECAUDACIONES DE ESTE MODELO con el GRUPO actual ?";
    // The reading methods, stored as 1 to 4 in `LEC`.
    static QStringList readingMethods();

    explicit ModelsHub(Session &s);
    ~ModelsHub();

    // Opens the tables and reads the rights.
    void open();
    void close();
    Dataset &modelos() { return *modelos_; }
    const ModelsRights &rights() const { return rights_; }

    QStringList codes() const;
    // The manufacturers' names, in order, with their numbers beside them.
    struct Maker {
        QString fabricante;
        QString numero;
    };
    QList<Maker> manufacturers() const;
    bool moveTo(const QString &codigo);
    // A new model's code was left: the name takes the code when it has none.
    void codeLeft();

    // The family update of past collections: false when the user may not run it or does not
    // confirm it; then `writeFamily` writes the current model's family into all its collections
    // in one transaction and returns how many changed.
    bool confirmFamilyUpdate();
    int writeFamily();

    QList<int> chartYears() const;   // 2000 to this year
    MachineYear chart(int year, ChartAmount amount) const;

private:
    Session &s_;
    std::unique_ptr<Dataset> modelos_;
    ModelsRights rights_;
};

// The model picker's work: the models offered (all, or those of the machines of one type) and
// the chosen list `ModelAux` of the collection listings, each model once.
class ModelPicker {
public:
    // `tipo` empty: every model.
    ModelPicker(Session &s, const QString &tipo);
    ~ModelPicker();

    void open();
    void close();
    Dataset &models() { return *models_; }
    Dataset &chosen() { return *chosen_; }
    // " Modelos", or "Modelos de Tipo " + type.
    QString groupTitle() const;
    // Adds the current model to the list; one already there stays once.
    void choose();
    void clear();

private:
    Session &s_;
    QString tipo_;
    std::unique_ptr<Dataset> models_, chosen_;
};

} // namespace ravelmon::machines
