#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "platform/text_rules.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/input_edits.h"

using namespace ravelmon;

inline namespace widgets_test {

struct Widgets : ::testing::Test {
    Schema schema;
    std::unique_ptr<Database> db;
    ScriptedMessageBox msg;
    void SetUp() override
    {
        schema.table(QStringLiteral("Cosas"))
            .text(QStringLiteral("Codigo"), 5)
            .text(QStringLiteral("Nombre"), 40)
            .money(QStringLiteral("Importe"))
            .date(QStringLiteral("Fecha"))
            .boolean(QStringLiteral("Activo"))
            .time(QStringLiteral("Hora"))
            .key({QStringLiteral("Codigo")});
        DbConfig c;
        c.database = QStringLiteral(":memory:");
        db = std::make_unique<Database>(QStringLiteral("W"), c, &schema);
        db->open();
        db->ensureSchema();
        execute(*db, QStringLiteral("INSERT INTO Cosas (Codigo, Nombre) VALUES ('A', 'uno'), ('B', 'dos')"));
    }
};

} // namespace

TEST(TextRules, NormaliseTypedText)
{
    struct Case { TextRule rule; const char *in; const char *out; };
    const Case cases[] = {
        {TextRule::FreeText, "Bar d'Alí", "Bar d´Alí"},
        {TextRule::FreeTextStar, "a*b'c", "a+b´c"},
        {TextRule::Code, "AB C'", "AB_C´"},
        {TextRule::Amount, "12.5", "12,5"},
        {TextRule::None, "a'b c", "a'b c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normaliseTyped(QString::fromUtf8(c.in), c.rule), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(Widgets, TypingEditsTheRecordWithTheTypingRules)
{
    Dataset ds(*db, QStringLiteral("Cosas"));
    ds.open();
    DataBinder binder(ds, msg);
    QLineEdit name, amount, date;
    QCheckBox active;
    binder.bind(&name, QStringLiteral("Nombre"), TextRule::Code);
    binder.bind(&amount, QStringLiteral("Importe"));
    binder.bind(&date, QStringLiteral("Fecha"));
    binder.bind(&active, QStringLiteral("Activo"));
    EXPECT_EQ(name.text(), QStringLiteral("uno"));
    EXPECT_EQ(date.displayText(), QStringLiteral("  /  /    "));

    name.selectAll();
    QTest::keyClicks(&name, QStringLiteral("o'b c"));
    EXPECT_EQ(ds.state(), DsState::Edit);
    EXPECT_EQ(ds.value(QStringLiteral("Nombre")).toString(), QString::fromUtf8("o´b_c"));

    QTest::keyClicks(&amount, QStringLiteral("12x.5"));
    EXPECT_EQ(amount.text(), QStringLiteral("12,5"));
    EXPECT_EQ(ds.field(QStringLiteral("Importe")).asMoney(), Money::fromDouble(12.5));

    date.setFocus();
    date.selectAll();
    QTest::keyClicks(&date, QStringLiteral("31022026"));
    emit date.editingFinished();
    EXPECT_EQ(msg.last(), QStringLiteral("'31/02/2026' no es una fecha válida"));
    EXPECT_TRUE(ds.isNull(QStringLiteral("Fecha")));

    ds.post();
    ds.next();
    EXPECT_EQ(name.text(), QStringLiteral("dos"));
    EXPECT_EQ(amount.text(), QString());
}

TEST_F(Widgets, MoneyShowsInTheGridAndTheEditAndTypedAmountsAreExact)
{
    Dataset ds(*db, QStringLiteral("Cosas"));
    ds.open();
    ds.edit();
    ds.setValue(QStringLiteral("Importe"), QVariant::fromValue(Money::fromUnits(12345600)));
    ds.post();
    DatasetModel grid(ds, {{QStringLiteral("Importe"), QStringLiteral("Importe")}});
    EXPECT_EQ(grid.data(grid.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("1.234,56"));

    DataBinder binder(ds, msg);
    QLineEdit amount;
    binder.bind(&amount, QStringLiteral("Importe"));
    EXPECT_EQ(amount.text(), QStringLiteral("1234,56"));
    ds.next();
    amount.selectAll();
    QTest::keyClicks(&amount, QStringLiteral("0.3"));
    EXPECT_EQ(ds.value(QStringLiteral("Importe")).metaType(), QMetaType::fromType<Money>());
    EXPECT_EQ(ds.field(QStringLiteral("Importe")).asMoney(), Money::fromUnits(3000));
    ds.post();
    EXPECT_EQ(grid.data(grid.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("0,30"));
}

TEST_F(Widgets, NavigatorShowsTheMaskAndConfirmsDeletion)
{
    Dataset ds(*db, QStringLiteral("Cosas"));
    ds.open();
    DbNavigator navigator(msg);
    navigator.setDataset(&ds);
    navigator.setVisibleButtons(nav::BrowseSet);
    EXPECT_FALSE(navigator.button(DbNavigator::Delete)->isVisibleTo(&navigator));
    EXPECT_TRUE(navigator.button(DbNavigator::Next)->isVisibleTo(&navigator));
    navigator.click(DbNavigator::Delete); // hidden: does nothing
    EXPECT_EQ(ds.recordCount(), 2);

    navigator.setVisibleButtons(nav::FullSet);
    msg.answer(MsgResult::No);
    navigator.click(DbNavigator::Delete);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(msg.last(), QStringLiteral("¿Borrar registro?"));
    navigator.click(DbNavigator::Delete);
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST_F(Widgets, BindingAnEditableComboToAnOpenDatasetDoesNotStartAnEdit)
{
    Dataset ds(*db, QStringLiteral("Cosas"));
    ds.open();
    DataBinder binder(ds, msg);
    QComboBox combo;
    combo.setEditable(true);
    combo.addItems({QStringLiteral("tres")});
    binder.bind(&combo, QStringLiteral("Nombre"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("uno"));
    EXPECT_EQ(ds.state(), DsState::Browse);
}

// A look-up shows the name of the code the record holds and stores the code of the name chosen;
// a code with no name shows as itself.
TEST_F(Widgets, LookupShowsNamesAndStoresCodes)
{
    Dataset ds(*db, QStringLiteral("Cosas"));
    ds.open();
    DataBinder binder(ds, msg);
    QComboBox combo;
    fillCodeCombo(&combo, codeNames(*db, QStringLiteral("SELECT Codigo, Nombre FROM Cosas ORDER BY Codigo")));
    EXPECT_EQ(combo.itemText(2), QStringLiteral("dos"));
    EXPECT_EQ(combo.itemData(2).toString(), QStringLiteral("B"));
    // Here the names are the codes of the look-up, one of them without a name.
    fillCodeCombo(&combo, {{QStringLiteral("uno"), QStringLiteral("Primera cosa")}, {QStringLiteral("dos"), QString()}});
    binder.bindCode(&combo, QStringLiteral("Nombre"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Primera cosa"));
    ds.next();
    EXPECT_EQ(combo.currentText(), QStringLiteral("dos"));
    combo.setCurrentIndex(1);   // the user's choice
    emit combo.activated(1);
    EXPECT_EQ(ds.state(), DsState::Edit);
    EXPECT_EQ(ds.value(QStringLiteral("Nombre")).toString(), QStringLiteral("uno"));
    combo.setCurrentIndex(0);
    emit combo.activated(0);
    EXPECT_TRUE(ds.isNull(QStringLiteral("Nombre")));
}

// Closing with the cursor still in a date edit keeps the date typed there.
TEST_F(Widgets, ADateStillBeingTypedIsWrittenWhenAsked)
{
    Dataset ds(*db, QStringLiteral("Cosas"));
    ds.open();
    DataBinder binder(ds, msg);
    QLineEdit date;
    binder.bind(&date, QStringLiteral("Fecha"));
    date.selectAll();
    QTest::keyClicks(&date, QStringLiteral("05122026"));
    EXPECT_TRUE(ds.isNull(QStringLiteral("Fecha")));
    binder.commitTyping();
    EXPECT_EQ(ds.value(QStringLiteral("Fecha")).toDate(), QDate(2026, 12, 5));
}

// A text field stops at its column's width, and a key typed into a full field says so
// instead of vanishing without a sign.
TEST_F(Widgets, AFullTextFieldSaysWhyItTakesNoMore)
{
    Dataset ds(*db, QStringLiteral("Cosas"));
    ds.open();
    DataBinder binder(ds, msg);
    QLineEdit code;
    binder.bind(&code, QStringLiteral("Codigo"), TextRule::Code);
    code.show();
    code.setFocus();
    code.selectAll();
    QTest::keyClicks(&code, QStringLiteral("ABCD"));
    EXPECT_FALSE(QToolTip::isVisible());
    QTest::keyClicks(&code, QStringLiteral("EFG"));
    EXPECT_EQ(code.text(), QStringLiteral("ABCDE"));
    EXPECT_EQ(QToolTip::text(), fullFieldHint(5));
    EXPECT_EQ(fullFieldHint(5), QStringLiteral("Máximo 5 caracteres"));
    EXPECT_EQ(fullFieldHint(1), QStringLiteral("Máximo 1 carácter"));
    ds.cancel();
}

// A bound hour box takes an hour as the hour box does (the same mask and reading): completed
// and stored, or refused with a message and the stored hour shown again.
TEST_F(Widgets, ABoundHourIsCompletedOrRefusedAsTyped)
{
    const struct {
        const char *typed;
        QTime stored;        // invalid: nothing stored
        const char *said;    // the refusal, or nothing
    } cases[] = {
        {"1000", QTime(10, 0), ""},
        {"0745", QTime(7, 45), ""},
        {"180530", QTime(18, 5, 30), ""},
        {"8", QTime(8, 0), ""},
        {"2500", QTime(), "'25:00:' no es una hora válida"},
        {"103", QTime(), "'10:3:' no es una hora válida"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        Dataset ds(*db, QStringLiteral("Cosas"));
        ds.open();
        msg.clear();
        DataBinder binder(ds, msg);
        QLineEdit hora;
        binder.bind(&hora, QStringLiteral("Hora"));
        EXPECT_EQ(hora.displayText(), QStringLiteral("  :  :  "));   // the hour box's mask
        hora.setFocus();
        QTest::keyClick(&hora, Qt::Key_Home);
        QTest::keyClicks(&hora, QString::fromLatin1(c.typed));
        binder.commitTyping();
        EXPECT_EQ(ds.value(QStringLiteral("Hora")).toTime(), c.stored);
        EXPECT_EQ(msg.texts(), *c.said ? QStringList{QString::fromUtf8(c.said)} : QStringList{});
        if (*c.said) {
            EXPECT_EQ(hora.text(), QStringLiteral("::"));   // the stored hour (none) shown again
        }
        ds.cancel();
    }
}

// The captions a window shows its fields under, as the dataset's messages name them: a form
// row's label, the label before the box in its grid row or its row, a check box's own text;
// a field with none keeps its column's name. A long text shows its beginning.
TEST_F(Widgets, FieldsAreNamedByTheirCaptionsAndLongTextsShowTheirBeginning)
{
    Dataset ds(*db, QStringLiteral("Cosas"));
    ds.open();
    QWidget window;
    auto *lay = new QVBoxLayout(&window);
    auto *form = new QFormLayout;
    auto *codigo = new QLineEdit;
    form->addRow(QStringLiteral("&Código:"), codigo);
    auto *grid = new QGridLayout;
    auto *nombre = new QLineEdit;
    grid->addWidget(new QLabel(QStringLiteral("Nombre del local ")), 0, 0);
    grid->addWidget(nombre, 0, 2);
    auto *row = new QHBoxLayout;
    auto *importe = new QLineEdit;
    row->addWidget(new QLabel(QStringLiteral("Importe ")));
    row->addWidget(importe);
    auto *activo = new QCheckBox(QStringLiteral("Cliente &activo"));
    auto *fecha = new QLineEdit;
    for (QLayout *l : {static_cast<QLayout *>(form), static_cast<QLayout *>(grid), static_cast<QLayout *>(row)})
        lay->addLayout(l);
    lay->addWidget(activo);
    lay->addWidget(fecha);
    DataBinder binder(ds, msg);
    binder.bind(codigo, QStringLiteral("Codigo"));
    binder.bind(nombre, QStringLiteral("Nombre"));
    binder.bind(importe, QStringLiteral("Importe"));
    binder.bind(activo, QStringLiteral("Activo"));
    binder.bind(fecha, QStringLiteral("Fecha"));
    const std::pair<const char *, const char *> captions[] = {
        {"Codigo", "Código"}, {"Nombre", "Nombre del local"}, {"Importe", "Importe"}, {"Activo", "Cliente activo"}, {"Fecha", ""}};
    for (const auto &[field, caption] : captions) {
        EXPECT_EQ(binder.captionFor(QLatin1String(field)), QString::fromUtf8(caption)) << field;
        EXPECT_EQ(ds.captionOf(QLatin1String(field)), *caption ? QString::fromUtf8(caption) : QLatin1String(field)) << field;
    }

    window.resize(200, 100);
    window.show();
    execute(*db, QStringLiteral("UPDATE Cosas SET Nombre = 'EXPLOTACION CORRESPONDIENTE A LAS MAQUINAS SEGUN DETALLE.' WHERE Codigo = 'B'"));
    ds.refresh();
    ds.last();
    EXPECT_EQ(nombre->cursorPosition(), 0);
}
