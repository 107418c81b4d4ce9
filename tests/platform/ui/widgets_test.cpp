#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

#include "platform/dates.h"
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
    QLineEdit name, amount;
    DateEdit date;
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
    QTest::keyClick(&date, Qt::Key_Return);
    QCoreApplication::processEvents();   // told once the key is over
    EXPECT_EQ(msg.last(), QStringLiteral("'31/02/2026' no es una fecha válida"));
    EXPECT_TRUE(ds.isNull(QStringLiteral("Fecha")));

    date.selectAll();
    QTest::keyClick(&date, Qt::Key_Backspace);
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
    DateEdit date;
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

// A notes box writes several lines: it is bound to a text of several lines only (a note), never
// to one a one-line box keeps, whose copies the restore would take with the lines it was given.
TEST_F(Widgets, ANotesBoxIsBoundToANoteOnly)
{
    Schema withNotes;
    withNotes.table(QStringLiteral("Fichas")).text(QStringLiteral("Codigo"), 5).memo(QStringLiteral("Notas")).text(QStringLiteral("Nombre"), 40)
        .key({QStringLiteral("Codigo")});
    DbConfig c;
    c.database = QStringLiteral(":memory:");
    Database notesDb(QStringLiteral("N"), c, &withNotes);
    notesDb.open();
    notesDb.ensureSchema();
    Dataset ds(notesDb, QStringLiteral("Fichas"));
    ds.open();
    DataBinder binder(ds, msg);
    QPlainTextEdit notes, name;
    EXPECT_NO_THROW(binder.bind(&notes, QStringLiteral("Notas")));
    EXPECT_THROW(binder.bind(&name, QStringLiteral("Nombre")), std::logic_error);
}

// A bound hour box takes an hour as the hour box does (the same mask and reading): completed
// and stored, or refused with a message quoting what was typed, the typing left to correct.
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
        {"2500", QTime(), "'25:00' no es una hora válida"},
        {"103", QTime(), "'10:3' no es una hora válida"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        Dataset ds(*db, QStringLiteral("Cosas"));
        ds.open();
        msg.clear();
        DataBinder binder(ds, msg);
        TimeEdit hora;
        binder.bind(&hora, QStringLiteral("Hora"));
        EXPECT_EQ(hora.displayText(), QStringLiteral("  :  :  "));   // the hour box's mask
        hora.setFocus();
        QTest::keyClick(&hora, Qt::Key_Home);
        QTest::keyClicks(&hora, QString::fromLatin1(c.typed));
        EXPECT_EQ(binder.commitTyping(), !*c.said);
        EXPECT_EQ(ds.value(QStringLiteral("Hora")).toTime(), c.stored);
        EXPECT_EQ(msg.texts(), *c.said ? QStringList{QString::fromUtf8(c.said)} : QStringList{});
        if (*c.said) {
            EXPECT_TRUE(hora.isModified());   // the typing stays to be put right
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
    auto *fecha = new DateEdit;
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

inline namespace widgets_test {

// A record window in small: a date box, an hour box and a name after them, and the navigator.
struct TypedRecord {
    Dataset ds;
    QWidget window;
    DateEdit *fecha = new DateEdit(&window);
    TimeEdit *hora = new TimeEdit(&window);
    QLineEdit *nombre = new QLineEdit(&window);
    DbNavigator *nav;
    DataBinder binder;

    TypedRecord(Database &db, MessageBox &msg)
        : ds(db, QStringLiteral("Cosas")), nav(new DbNavigator(msg, &window)), binder(ds, msg)
    {
        execute(db, QStringLiteral("UPDATE Cosas SET Fecha = '2024-01-01', Hora = '08:00:00' WHERE Codigo = 'A'"));
        auto *lay = new QVBoxLayout(&window);
        for (QWidget *w : std::initializer_list<QWidget *>{fecha, hora, nombre, nav})
            lay->addWidget(w);
        ds.open();
        nav->setDataset(&ds);
        binder.bind(fecha, QStringLiteral("Fecha"));
        binder.bind(hora, QStringLiteral("Hora"));
        binder.bind(nombre, QStringLiteral("Nombre"));
        binder.followEditing();
        window.show();
        window.activateWindow();
    }
    QVariant stored(const char *field) const
    {
        return scalar(ds.database(), QStringLiteral("SELECT %1 FROM Cosas WHERE Codigo = 'A'").arg(QLatin1String(field)));
    }
};

} // namespace

// A date or an hour typed into the record's box, as people type and finish: over the selected
// text or after Backspace, then Tab, Enter, or straight to the navigator's save with the cursor
// still in the box. Shown whole, it is stored as it shows; emptied, it stores none; not a date
// or an hour, it is refused with a message, when the box is left and again on saving, and the
// typing stays in the box (the record unsaved, in edit) to be put right.
TEST_F(Widgets, ATypedDateOrHourIsStoredAsItShowsOrRefusedAndKept)
{
    enum End { Tab, Enter, Save };
    const struct {
        const char *field;
        bool erase;        // Backspace over what the box showed, else typed over it all selected
        const char *typed;
        End end;
        const char *shown;     // the box afterwards
        QVariant stored;       // after the save; null: none
        const char *said;      // the refusal, told on leaving and on saving
    } cases[] = {
        {"Fecha", false, "150625", Save, "15/06/2025", QDate(2025, 6, 15), ""},
        {"Fecha", false, "311228", Tab, "31/12/2028", QDate(2028, 12, 31), ""},
        {"Fecha", false, "29022024", Enter, "29/02/2024", QDate(2024, 2, 29), ""},
        {"Fecha", true, "", Tab, "  /  /    ", QVariant(), ""},
        {"Fecha", true, "", Save, "  /  /    ", QVariant(), ""},
        {"Fecha", false, "31042024", Tab, "31/04/2024", QDate(2024, 1, 1), "'31/04/2024' no es una fecha válida"},
        {"Fecha", false, "0101202", Save, "01/01/202 ", QDate(2024, 1, 1), "'01/01/202' no es una fecha válida"},
        {"Hora", false, "1000", Save, "10:00:00", QTime(10, 0), ""},
        {"Hora", false, "9", Tab, "09:00:00", QTime(9, 0), ""},
        {"Hora", true, "", Save, "  :  :  ", QVariant(), ""},
        {"Hora", false, "2500", Save, "25:00:  ", QTime(8, 0), "'25:00' no es una hora válida"},
        {"Hora", false, "103", Tab, "10:3 :  ", QTime(8, 0), "'10:3' no es una hora válida"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        msg.clear();
        TypedRecord r(*db, msg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
        QLineEdit *box = QLatin1String(c.field) == QLatin1String("Fecha") ? static_cast<QLineEdit *>(r.fecha) : r.hora;
        QTest::mouseClick(r.nav->button(DbNavigator::Edit), Qt::LeftButton);
        box->setFocus();
        if (c.erase) {
            QTest::keyClick(box, Qt::Key_End);
            for (int i = 0; i < 10; ++i)
                QTest::keyClick(box, Qt::Key_Backspace);
        } else {
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        }
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        if (c.end == Tab) {
            QTest::keyClick(box, Qt::Key_Tab);
        } else if (c.end == Enter) {
            QTest::keyClick(box, Qt::Key_Return);
        }
        QCoreApplication::processEvents();   // the key's action is over before the click
        // The click takes the focus from the box before the button sees it, as a mouse's does:
        // the refusal is told once for it.
        r.nav->button(DbNavigator::Post)->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(r.nav->button(DbNavigator::Post), Qt::LeftButton);
        QCoreApplication::processEvents();
        const QString said = QString::fromUtf8(c.said);
        const QStringList told = said.isEmpty() ? QStringList{} : c.end == Tab ? QStringList{said, said} : QStringList{said};
        EXPECT_EQ(msg.texts(), told);
        EXPECT_EQ(box->displayText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(r.ds.state(), said.isEmpty() ? DsState::Browse : DsState::Edit);
        const QVariant stored = r.stored(c.field);
        if (c.stored.isNull()) {
            EXPECT_TRUE(stored.isNull()) << stored.toString().toStdString();
        } else if (c.stored.typeId() == QMetaType::QDate) {
            EXPECT_EQ(dateFromIso(stored.toString()), c.stored.toDate());
        } else {
            EXPECT_EQ(timeFromIso(stored.toString()), c.stored.toTime());
        }
        if (!said.isEmpty()) {
            EXPECT_TRUE(box->hasFocus());   // back in the box to put it right
        }
        r.ds.cancel();
    }
}

// A click on the navigator as a hand makes it, the button held a moment, with a date or an hour
// that is none still in its box: the cancel drops the typing and says nothing; the save says it
// once. The click is never taken by a refusal told while the button is down.
TEST_F(Widgets, ANavigatorClickHeldAMomentOverARefusedTypingIsTheClickOnly)
{
    const struct {
        DbNavigator::Button button;
        int said;
        DsState state;
        const char *shown;
    } cases[] = {
        {DbNavigator::Cancel, 0, DsState::Browse, "01/01/2024"},
        {DbNavigator::Post, 1, DsState::Edit, "31/04/2024"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.button));
        msg.clear();
        TypedRecord r(*db, msg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
        QTest::mouseClick(r.nav->button(DbNavigator::Edit), Qt::LeftButton);
        r.fecha->setFocus();
        QTest::keyClick(r.fecha, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(r.fecha, QStringLiteral("31042024"));
        QCoreApplication::processEvents();
        QAbstractButton *button = r.nav->button(c.button);
        QTest::mousePress(button, Qt::LeftButton);
        QCoreApplication::processEvents();   // the moment the button is held
        QTest::mouseRelease(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(msg.texts().size(), c.said) << msg.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(r.ds.state(), c.state);
        EXPECT_EQ(r.fecha->text(), QString::fromLatin1(c.shown));
        if (r.ds.isEditing())
            r.ds.cancel();
    }
}

// Escape in a box being typed into, or the navigator's cancel, shows the record's value again;
// a required date left empty is said by the save, not dropped.
TEST_F(Widgets, TypingIsUndoneByEscapeOrCancelAndARequiredDateIsAskedFor)
{
    TypedRecord r(*db, msg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
    QTest::mouseClick(r.nav->button(DbNavigator::Edit), Qt::LeftButton);
    r.fecha->setFocus();
    QTest::keyClick(r.fecha, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(r.fecha, QStringLiteral("3104"));
    QTest::keyClick(r.fecha, Qt::Key_Escape);
    EXPECT_EQ(r.fecha->text(), QStringLiteral("01/01/2024"));
    EXPECT_TRUE(r.window.isVisible());   // the first Escape undoes the typing only

    r.hora->setFocus();
    QTest::keyClick(r.hora, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(r.hora, QStringLiteral("2500"));
    QTest::mouseClick(r.nav->button(DbNavigator::Cancel), Qt::LeftButton);
    EXPECT_EQ(r.hora->text(), QStringLiteral("08:00:00"));
    EXPECT_EQ(r.ds.state(), DsState::Browse);
    EXPECT_EQ(msg.texts(), QStringList{});

    // The same box over a table whose date must be given.
    Schema required;
    required.table(QStringLiteral("Citas")).text(QStringLiteral("Codigo"), 5).date(QStringLiteral("Dia")).required().key({QStringLiteral("Codigo")});
    DbConfig c;
    c.database = QStringLiteral(":memory:");
    Database citas(QStringLiteral("C"), c, &required);
    citas.open();
    citas.ensureSchema();
    execute(citas, QStringLiteral("INSERT INTO Citas (Codigo, Dia) VALUES ('A', '2024-01-01')"));
    Dataset ds(citas, QStringLiteral("Citas"));
    ds.open();
    QWidget window;
    auto *lay = new QFormLayout(&window);
    auto *dia = new DateEdit;
    lay->addRow(QStringLiteral("Día "), dia);
    auto *nav = new DbNavigator(msg);
    lay->addRow(nav);
    nav->setDataset(&ds);
    DataBinder binder(ds, msg);
    binder.bind(dia, QStringLiteral("Dia"));
    window.show();
    dia->setFocus();
    dia->selectAll();
    QTest::keyClick(dia, Qt::Key_Backspace);
    QTest::mouseClick(nav->button(DbNavigator::Post), Qt::LeftButton);
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("Debe rellenar el campo Día")});
    EXPECT_EQ(scalar(citas, QStringLiteral("SELECT Dia FROM Citas")).toString(), QStringLiteral("2024-01-01"));
    ds.cancel();
}

// Only the date box and the hour box are bound to a date or an hour; the binder makes the box
// a field asks for.
TEST_F(Widgets, DatesAndHoursAreBoundToTheirOwnBoxesOnly)
{
    Dataset ds(*db, QStringLiteral("Cosas"));
    ds.open();
    DataBinder binder(ds, msg);
    QLineEdit plain;
    EXPECT_THROW(binder.bind(&plain, QStringLiteral("Fecha")), std::logic_error);
    EXPECT_THROW(binder.bind(&plain, QStringLiteral("Hora")), std::logic_error);
    std::unique_ptr<QLineEdit> fecha(binder.newEdit(QStringLiteral("Fecha"))), hora(binder.newEdit(QStringLiteral("Hora"))),
        nombre(binder.newEdit(QStringLiteral("Nombre")));
    EXPECT_NE(dynamic_cast<DateEdit *>(fecha.get()), nullptr);
    EXPECT_NE(dynamic_cast<TimeEdit *>(hora.get()), nullptr);
    EXPECT_EQ(dynamic_cast<DateEdit *>(nombre.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TimeEdit *>(nombre.get()), nullptr);
}
