/*
 * Exercises the company settings window TFEmpresa over two companies, A as default and B, and a
 * control record holding a documents folder and a telemetry password. The tests open the window
 * through prepare with a page, or through the WindowRegistry. They check which pages and buttons
 * the rights leave, what closing stores or asks, the one-default rule for companies, the
 * percentage steps in TReparto, the mail certificate setting and the document menu. While the
 * window is shown, the control record (perundal) is expected to be in edit, and closing posts it.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <QPushButton>
#include <QToolButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "parties/company_record.h"
#include "parties/ui/parties_windows.h"
#include "parties/ui/company_window.h"
#include "platform/database.h"
#include "platform/mail.h"
#include "platform/session.h"
#include "platform/ui/attach_dialog.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/document_menu.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace company_window_test {

struct CompanyWindow : ::testing::Test {
    test::TestEnv env;
    // Declared after env so it binds to an env that already exists; members are initialised in
    // declaration order.
    Session &s = env.session();
    std::unique_ptr<TFEmpresa> w;

    void SetUp() override
    {
        env.addUser(QStringLiteral("ana"), 5);
        env.login(QStringLiteral("ana"));
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES "
                                         "('A', 'Primera', 1), ('B', 'Segunda', 0)"));
        // The telemetry password set here is what the masking test looks for in the password
        // boxes.
        execute(env.db(), QStringLiteral("UPDATE Perundal SET RutaDocumentos = '/docs', PassBDTelemetria = 'secreta'"));
        // The company table is opened before the window is built on the session.
        s.empresa().open();
        w = std::make_unique<TFEmpresa>(s);
    }
    // Counts the rows marked as default; every save must leave this at 1.
    int defaults() { return scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Empresa WHERE EmpresaPredeterminada = 1")).toInt(); }
};

} // namespace

TEST_F(CompanyWindow, TheRegistryOpensItAndTheRulesHoldBeforeItIsEverShown)
{
    WindowRegistry registry;
    registerWindows(registry, s);
    EXPECT_TRUE(registry.has(QStringLiteral("TFEmpresa")));
    // A save made anywhere keeps one default company.
    ASSERT_TRUE(s.empresa().locate(QStringLiteral("Control"), QStringLiteral("B")));
    s.empresa().edit();
    s.empresa().setValue(QStringLiteral("EmpresaPredeterminada"), 1);
    s.empresa().post();
    EXPECT_EQ(defaults(), 1);
}

TEST_F(CompanyWindow, ShowingEditsTheControlRecordAndClosingKeepsIt)
{
    w->prepare(TFEmpresa::Configuration);
    EXPECT_EQ(w->PageControl->currentIndex(), int(TFEmpresa::Configuration));
    // Showing puts the control record in edit, and the documents folder is read from it as /docs.
    EXPECT_TRUE(s.perundal().isEditing());
    EXPECT_EQ(w->carpetaDocumentos(), QStringLiteral("/docs"));

    // Passwords are never shown in clear.
    int masked = 0;
    bool telemetryPasswordMasked = false;
    // Each password box must be masked, and no other box may hold the telemetry password in clear.
    for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
        if (e->echoMode() == QLineEdit::Password) {
            ++masked;
            telemetryPasswordMasked = telemetryPasswordMasked || e->text() == QLatin1String("secreta");
        } else {
            EXPECT_NE(e->text(), QStringLiteral("secreta"));
        }
    }
    EXPECT_EQ(masked, 4);   // telemetry, device FTP, sales database, outgoing mail
    EXPECT_TRUE(telemetryPasswordMasked);

    // A change made while the window is shown; closing by the frame must still post it to
    // Perundal.
    s.perundal().setValue(QStringLiteral("DiasNoRec"), 45);
    w->done(QDialog::Rejected);   // the frame's close
    EXPECT_FALSE(s.perundal().isEditing());
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT DiasNoRec FROM Perundal")).toInt(), 45);
}

// The mail server's own certificate sits beside the outgoing mail account: stored in this
// workstation's settings at the closing, shown again at the next showing, and read by the mail.
TEST_F(CompanyWindow, TheMailCertificateIsStoredWithThePageAndShownAgain)
{
    QTemporaryDir dir;
    // A real PEM file, and a plain text file to test the refusal.
    const QString pem = dir.filePath(QStringLiteral("correo.pem")), other = dir.filePath(QStringLiteral("nota.txt"));
    for (const auto &[path, text] : {std::pair{pem, "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"},
                                     std::pair{other, "una nota\n"}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const auto shown = [](const TFEmpresa &window) {
        // Removes zero-width spaces from the label text before it is compared with paths.
        return window.findChild<QLabel *>(QStringLiteral("CertificadoCorreo"))->text().remove(QChar(0x200B));
    };
    // An empty setting stands for the system certificates.
    s.paths().setSetting(QStringLiteral("CertificadoCorreo"), QString());
    w->prepare(TFEmpresa::Configuration);
    ASSERT_TRUE(w->findChild<QLabel *>(QStringLiteral("CertificadoCorreo")));
    EXPECT_TRUE(w->findChild<QToolButton *>(QStringLiteral("BuscaCertificadoCorreo")));
    EXPECT_EQ(shown(*w), QStringLiteral("(los certificados del sistema)"));

    // A file with no certificate is refused by name; the window stays with it.
    w->chooseMailCertificate(other);
    w->show();
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(env.msg().last().contains(other)) << env.msg().last().toStdString();
    EXPECT_EQ(mailCertificateFile(s.paths()), QString());

    // A valid file is shown as its path at once. It is stored in the workstation settings on
    // close, where the mail account reads it as caFile.
    w->chooseMailCertificate(pem);
    EXPECT_EQ(shown(*w), pem);
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(s.paths().setting(QStringLiteral("CertificadoCorreo")), pem);
    EXPECT_EQ(mailAccountFromSettings(env.db(), s.paths()).caFile, pem);

    // A second window on the same session shows the stored path.
    TFEmpresa again(s);
    again.prepare(TFEmpresa::Configuration);
    EXPECT_EQ(shown(again), pem);
    // "Quitar": back to the system's certificates.
    again.findChild<QToolButton *>(QStringLiteral("QuitaCertificadoCorreo"))->click();
    again.done(QDialog::Rejected);
    EXPECT_EQ(mailCertificateFile(s.paths()), QString());
}

TEST_F(CompanyWindow, CerrarSavesTheTickedCompanyAsTheOnlyDefaultAndReturnsToIt)
{
    w->prepare();
    // Ticking B as default and closing with cerrar saves it, leaves B as the only default and
    // keeps the cursor on B.
    ASSERT_TRUE(s.empresa().locate(QStringLiteral("Control"), QStringLiteral("B")));
    s.empresa().edit();
    s.empresa().setValue(QStringLiteral("EmpresaPredeterminada"), 1);
    w->cerrar();
    EXPECT_EQ(defaults(), 1);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Control FROM Empresa WHERE EmpresaPredeterminada = 1")).toString(),
              QStringLiteral("B"));
    EXPECT_EQ(s.empresa().field(QStringLiteral("Control")).asString(), QStringLiteral("B"));
}

// "Cerrar" stores the company being typed; any other close asks, for the company and for a
// percentage step alike: Cancelar keeps the window, No drops what was typed, Sí stores it.
TEST_F(CompanyWindow, ClosingWithACompanyOrAStepBeingTypedAsksUnlessItIsCerrar)
{
    // For each answer: whether the window closes, and company B's name with the step count
    // afterwards.
    const struct {
        MsgResult answer;
        bool closes;
        const char *stored;   // the company's name and the steps afterwards
    } cases[] = {{MsgResult::Cancel, false, "Segunda 0"}, {MsgResult::No, true, "Segunda 0"}, {MsgResult::Yes, true, "Nueva 1"}};
    for (const auto &c : cases) {
        w->prepare(TFEmpresa::Percentage);
        ASSERT_TRUE(s.empresa().locate(QStringLiteral("Control"), QStringLiteral("B")));
        s.empresa().edit();
        s.empresa().setValue(QStringLiteral("Empresa"), QStringLiteral("Nueva"));
        w->percentageNavigator()->click(DbNavigator::Insert);
        w->TReparto().setValue(QStringLiteral("Hasta"), 100);
        w->TReparto().setValue(QStringLiteral("Reparto"), 50);
        env.msg().clear();
        // One answer is queued per expected question. Cancel stops at the first question; No and
        // Yes also answer the second one, for the step.
        for (int asked = c.closes ? 2 : 1; asked > 0; --asked)
            env.msg().answer(c.answer);
        w->show();
        w->close();   // the frame
        EXPECT_EQ(w->isVisible(), !c.closes) << int(c.answer);
        EXPECT_EQ(env.msg().texts(), c.closes ? QStringList(2, QStringLiteral("¿Desea guardar los cambios?"))
                                              : QStringList{QStringLiteral("¿Desea guardar los cambios?")})
            << int(c.answer);
        // For example, Yes gives "Nueva 1": the name was posted and one step row was stored.
        const QString stored = scalar(env.db(), QStringLiteral("SELECT Empresa FROM Empresa WHERE Control = 'B'")).toString()
                               + QLatin1Char(' ') + scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Reparto")).toString();
        EXPECT_EQ(stored, QString::fromUtf8(c.stored)) << int(c.answer);
        // After Cancel both edits are still open. They are cancelled and the window is ended
        // through done so the next case starts from prepare.
        if (!c.closes) {
            s.empresa().cancel();
            w->TReparto().cancel();
            w->hide();
            w->done(QDialog::Rejected);
        }
    }
    // "Cerrar" stores without a question.
    w->prepare();
    ASSERT_TRUE(s.empresa().locate(QStringLiteral("Control"), QStringLiteral("A")));
    s.empresa().edit();
    s.empresa().setValue(QStringLiteral("Empresa"), QStringLiteral("Cambiada"));
    env.msg().clear();
    w->cerrar();
    EXPECT_EQ(env.msg().texts(), QStringList{});
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Empresa FROM Empresa WHERE Control = 'A'")).toString(), QStringLiteral("Cambiada"));
}

TEST_F(CompanyWindow, NewAndDeleteButtonsAddWithDefaultsAndDeleteOnlyWhenConfirmed)
{
    w->prepare();
    ASSERT_TRUE(w->newCompanyButton()->isEnabled());
    w->newCompanyButton()->click();
    ASSERT_EQ(s.empresa().state(), DsState::Insert);
    // The delete button stays off while a new company is being inserted.
    EXPECT_FALSE(w->deleteCompanyButton()->isEnabled());
    s.empresa().setValue(QStringLiteral("Control"), QStringLiteral("C"));
    w->companyNavigator()->click(DbNavigator::Post);
    // A new company gets Clock1 = 15 and EmpresaPredeterminada = 0 without either being set.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Clock1 FROM Empresa WHERE Control = 'C'")).toInt(), 15);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT EmpresaPredeterminada FROM Empresa WHERE Control = 'C'")).toInt(), 0);

    // No keeps all three companies, A, B and C; Yes then removes C.
    env.msg().answer(MsgResult::No);
    w->deleteCompanyButton()->click();
    EXPECT_EQ(env.msg().last(), QStringLiteral("¿ ESTA SEGURO QUE DESEA BORRAR LA EMPRESA ACTUAL ?"));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Empresa")).toInt(), 3);
    env.msg().answer(MsgResult::Yes);
    w->deleteCompanyButton()->click();
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Empresa WHERE Control = 'C'")).toInt(), 0);
}

// "Nueva empresa" with the cursor in another box: what is typed at once goes into "Control".
TEST_F(CompanyWindow, NewCompanyIsTypedFromItsControlBox)
{
    w->prepare();
    w->show();
    QApplication::setActiveWindow(w.get());
    QLineEdit *control = nullptr, *name = nullptr;
    for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
        if (e->property("boundField").toString() == QLatin1String("Control") && e->isVisible())
            control = e;
        if (e->property("boundField").toString() == QLatin1String("Empresa") && e->isVisible())
            name = e;
    }
    ASSERT_TRUE(control && name);
    name->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(w->newCompanyButton(), Qt::LeftButton);
    ASSERT_EQ(s.empresa().state(), DsState::Insert);
    // The new company's Control box takes the focus even though the name box had it.
    EXPECT_EQ(QApplication::focusWidget(), control);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("C9"));
    EXPECT_EQ(s.empresa().value(QStringLiteral("Control")).toString(), QStringLiteral("C9"));
    w->companyNavigator()->click(DbNavigator::Cancel);
}

TEST_F(CompanyWindow, PercentagePageIsReachedOnlyByItsPresetAndKeepsItsSteps)
{
    w->prepare(TFEmpresa::General);
    // The percentage tab is hidden when the window is opened on another page.
    EXPECT_FALSE(w->tabVisible(TFEmpresa::Percentage));

    // Accepted ends the first showing so the next prepare can open on Percentage.
    w->done(QDialog::Accepted);
    w->prepare(TFEmpresa::Percentage);
    EXPECT_EQ(w->PageControl->currentIndex(), int(TFEmpresa::Percentage));
    Dataset &r = w->TReparto();
    // The steps go in out of order, 300 first and then 100.
    for (const auto &[hasta, share] : std::vector<std::pair<int, int>>{{300, 40}, {100, 50}}) {
        w->percentageNavigator()->click(DbNavigator::Insert);
        r.setValue(QStringLiteral("Hasta"), hasta);
        r.setValue(QStringLiteral("Reparto"), share);
        w->percentageNavigator()->click(DbNavigator::Post);
    }
    // A share outside 0..100 would give the establishment a negative part.
    w->percentageNavigator()->click(DbNavigator::Insert);
    r.setValue(QStringLiteral("Hasta"), 900);
    r.setValue(QStringLiteral("Reparto"), 120);
    w->percentageNavigator()->click(DbNavigator::Post);
    EXPECT_EQ(env.msg().last(), QStringLiteral("El % Margen Empresa debe estar entre 0 y 100"));
    w->percentageNavigator()->click(DbNavigator::Cancel);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Reparto")).toInt(), 2);

    // The steps are read in Hasta order, so the first one is 100 even though it was added second.
    // An amount of 150 is above the 100 step, so the 300 step applies and gives 40.
    r.first();
    EXPECT_EQ(r.field(QStringLiteral("Hasta")).asMoney(), Money::fromInt(100));
    EXPECT_EQ(percentageStepFor(env.db(), Money::fromInt(150))->reparto, 40);

    // Leaving the page takes its tab away again.
    w->PageControl->setCurrentIndex(TFEmpresa::General);
    EXPECT_FALSE(w->tabVisible(TFEmpresa::Percentage));
    w->done(QDialog::Accepted);
    // Ending the showing closes TReparto.
    EXPECT_FALSE(r.isActive());
}

TEST_F(CompanyWindow, RightsShapeThePagesAndTheCompanyButtons)
{
    env.setRight(15, 1, 9);   // browse only
    env.setRight(20, 9, 9);   // charts hidden
    env.setRight(25, 1, 9);   // accounting disabled
    env.setRight(30, 9, 9);   // no percentage page
    env.setRight(35, 1, 9);   // settings shown only
    env.setRight(40, 9, 9);   // utilities hidden
    w->prepare(TFEmpresa::Percentage);
    // Asking for Percentage without the right opens General instead.
    EXPECT_EQ(w->PageControl->currentIndex(), int(TFEmpresa::General));
    EXPECT_EQ(w->companyNavigator()->visibleButtons(), 15);
    EXPECT_FALSE(w->newCompanyButton()->isEnabled());
    EXPECT_FALSE(w->deleteCompanyButton()->isEnabled());
    EXPECT_FALSE(w->tabVisible(TFEmpresa::Charts));
    EXPECT_TRUE(w->tabVisible(TFEmpresa::Accounting));
    EXPECT_FALSE(w->PageControl->widget(TFEmpresa::Accounting)->isEnabled());
    EXPECT_TRUE(w->tabVisible(TFEmpresa::Configuration));
    EXPECT_FALSE(w->tabVisible(TFEmpresa::Utilities));
    // With settings shown only, every password box is expected to be read-only.
    for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
        if (e->echoMode() == QLineEdit::Password) {
            EXPECT_TRUE(e->isReadOnly());
        }
    }
    EXPECT_EQ(s.procesos().recNo(), 0);
}

TEST_F(CompanyWindow, DocumentMenuListsTheCurrentCompanysFiles)
{
    QTemporaryDir dir;
    execute(env.db(), QStringLiteral("UPDATE Perundal SET RutaDocumentos = :d"), {{":d", dir.path()}});
    // A file for company A in the temporary folder; the menu is expected to show only
    // Escritura.pdf and to open the full path.
    QFile(QDir(dir.path()).filePath(QStringLiteral("EMP_##############A_Escritura.pdf"))).open(QIODevice::WriteOnly);
    w->prepare();
    ASSERT_TRUE(s.empresa().locate(QStringLiteral("Control"), QStringLiteral("A")));
    QString opened;
    DocumentOpenerOverride opener([&](const QString &path) {
        opened = path;
        return true;
    });
    // The pdf menu lists Adjuntar, a separator, and then the company's files.
    QMenu *menu = w->documentMenu(QStringLiteral("pdf"));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Adjuntar"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Escritura.pdf"));
    actions[2]->trigger();
    EXPECT_EQ(opened, QDir(dir.path()).filePath(QStringLiteral("EMP_##############A_Escritura.pdf")));
}

TEST_F(CompanyWindow, TheRegistryOpensOneResidentWindowOnThePresetPage)
{
    WindowRegistry registry;
    registerWindows(registry, s);
    QList<QPointer<TFEmpresa>> seen;
    QList<int> pages;
    for (int page : {int(TFEmpresa::Accounting), int(TFEmpresa::Percentage)}) {
        // Runs once the modal showing starts. It checks the active modal window and its page, then
        // closes it with cerrar so that open returns.
        QTimer::singleShot(0, [&] {
            auto *shown = qobject_cast<TFEmpresa *>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            seen << shown;
            pages << shown->PageControl->currentIndex();
            EXPECT_TRUE(s.perundal().isEditing());
            shown->cerrar();
        });
        OpenRequest request;
        request.setPreset(preset::Page, page);
        ASSERT_TRUE(registry.open(QStringLiteral("TFEmpresa"), request));
        // After each showing the control record is no longer in edit.
        EXPECT_FALSE(s.perundal().isEditing());
    }
    ASSERT_EQ(seen.size(), 2);
    // Both openings show the same window object.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(pages, (QList<int>{int(TFEmpresa::Accounting), int(TFEmpresa::Percentage)}));
    // The test deletes the window itself at the end.
    delete seen[0].data();
}

// The company's "Adjuntar" opens the attach dialog of its kind for the company shown.
TEST_F(CompanyWindow, AttachOpensTheAttachDialogForTheCompanyShown)
{
    WindowRegistry registry;
    registerWindows(registry, s);
    registerAttachWindows(registry, s);
    QStringList shown;
    ModalRunnerOverride runner([&](QDialog &d) -> int {
        // On the company window, B is located and the first entry of its jpg menu is triggered.
        // The attach dialog reached from it records its name and the path it gives for x.jpg.
        if (auto *c = qobject_cast<TFEmpresa *>(&d)) {
            EXPECT_TRUE(s.empresa().locate(QStringLiteral("Control"), QStringLiteral("B")));
            c->documentMenu(QStringLiteral("jpg"))->actions().at(0)->trigger();
        } else if (auto *a = qobject_cast<TFAdjuntar *>(&d)) {
            shown << a->objectName() + QLatin1Char(' ') + a->documents().pathOf(QStringLiteral("x.jpg"));
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(registry.open(QStringLiteral("TFEmpresa")));
    // The expected path lies under /docs, the folder set in SetUp, with company B's part in the
    // name.
    EXPECT_EQ(shown, QStringList{QStringLiteral("TFAdjuntarJPG /docs/EMP_##############B_x.jpg")});
}

// Opened on its percentage table (the sixth tab shown), the window at its own size shows every
// tab whole, the last ("Utilidades") too, none behind the tab bar's scroll arrows.
TEST_F(CompanyWindow, EveryTabShowsAtItsOwnSizeWithThePercentageTable)
{
    w->prepare(TFEmpresa::Percentage);
    ASSERT_TRUE(w->tabVisible(TFEmpresa::Percentage));
    ASSERT_TRUE(w->tabVisible(TFEmpresa::Utilities));
    w->show();
    // Lets the layout run so the tab rectangles have their final sizes.
    QCoreApplication::processEvents();
    QTabBar *bar = w->PageControl->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QRect r = bar->tabRect(i);
        // Each visible tab must lie wholly within the bar's width.
        EXPECT_TRUE(r.left() >= 0 && r.right() < bar->width()) << bar->tabText(i).toStdString() << " at " << r.left() << ".." << r.right()
                                                                 << " of " << bar->width();
    }
    w->done(QDialog::Accepted);
}
