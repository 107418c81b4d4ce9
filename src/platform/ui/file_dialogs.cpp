#include "file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QSettings>

#include "platform/private_file.h"

namespace ravelmon {

namespace {

// Icons by kind and types by name: nothing of a file is read but what a directory listing
// gives (stat), so no descriptor of a listed file is ever opened.
class NameOnlyIcons : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override { return QFileIconProvider::icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("Carpeta");
        const QList<QMimeType> byName = QMimeDatabase().mimeTypesForFileName(info.fileName());
        return byName.isEmpty() ? QStringLiteral("Fichero") : byName.constFirst().comment();
    }
};

// The file list speaks the program's language: Qt's own model formats sizes and dates by the
// system locale ("KiB", "14 Dec").
class SpanishFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        const QLocale spanish(QLocale::Spanish, QLocale::Spain);
        if (index.column() == 1)
            return info.isDir() ? QString() : spanish.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
        return spanish.toString(info.lastModified(), QStringLiteral("dd/MM/yyyy HH:mm"));
    }
};

// The provider lives as long as the dialog that lists with it.
class ProgramFileDialog : public QFileDialog {
public:
    ProgramFileDialog(QWidget *parent, const QString &caption) : QFileDialog(parent, caption) {}
    NameOnlyIcons icons;
};

QString chosen(QFileDialog &d)
{
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().constFirst() : QString();
}

} // namespace

void keepRecentFoldersPrivate()
{
    const QString file = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    QDir().mkpath(QFileInfo(file).absolutePath());
    makeOwnerOnly(file);
}

std::unique_ptr<QFileDialog> programFileDialog(QWidget *parent, const QString &caption, const QString &start, const QString &filter)
{
    keepRecentFoldersPrivate();
    auto dlg = std::make_unique<ProgramFileDialog>(parent, caption);
    // Set before the dialog lists anything: Qt's native dialogs read files' heads as well.
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setIconProvider(&dlg->icons);
    dlg->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    dlg->setProxyModel(new SpanishFileColumns(dlg.get()));
    dlg->setFileMode(QFileDialog::ExistingFile);
    if (!filter.isEmpty()) {
        dlg->setNameFilters(filter.split(QStringLiteral(";;")));
        dlg->selectNameFilter(filter.section(QStringLiteral(";;"), 0, 0));
    }
    const QFileInfo at(start);
    if (start.isEmpty()) {
        dlg->setDirectory(QDir::homePath());
    } else if (at.isDir()) {
        dlg->setDirectory(at.absoluteFilePath());
    } else {
        dlg->setDirectory(at.absolutePath());
        dlg->selectFile(at.fileName());
    }
    return dlg;
}

QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &start, const QString &filter)
{
    const auto dlg = programFileDialog(parent, caption, start, filter);
    return chosen(*dlg);
}

QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter)
{
    const auto dlg = programFileDialog(parent, caption, proposed, filter);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    return chosen(*dlg);
}

QString chooseFolder(QWidget *parent, const QString &caption, const QString &start)
{
    const auto dlg = programFileDialog(parent, caption, start);
    dlg->setFileMode(QFileDialog::Directory);
    dlg->setOption(QFileDialog::ShowDirsOnly);
    return chosen(*dlg);
}

} // namespace ravelmon
