#pragma once

#include <QDialog>
#include <optional>

class QTextEdit;
class QPushButton;

namespace ravelmon {
struct OpenRequest;
class Session;
namespace shell {

// A help topic of Ayudas: the window's caption and the text, kept as HTML.
struct HelpTopic {
    QString titulo;
    QString texto;
};

// Finds a topic by its code. A missing topic gives the "no help" page rather than the topic
// shown before, which would be help for something else.
HelpTopic helpTopic(Session &s, const QString &code);
inline constexpr const char *NoHelpText = "No hay ayuda disponible para este apartado.";

// The help window: a read-only text and "Cerrar". Created once and shown for each topic.
class TFAyuda : public QDialog {
    Q_OBJECT
public:
    TFAyuda(Session &s, QWidget *parent = nullptr);
    // Sets caption and text of the topic (what the openers do before showing it).
    void setTopic(const QString &code);
    const QString &topic() const { return topic_; }
    // Sets the topic of preset::Topic and shows the window modally.
    void open(const OpenRequest &request);

    QTextEdit *Texto;
    QPushButton *BotonCerrar;

private:
    Session &s_;
    QString topic_;
};

} // namespace shell
} // namespace ravelmon
