/*
 * Implements the prompter with Qt dialogs. Each request builds a heap dialog that deletes itself
 * once closed, is window-modal when a parent widget still exists and application-modal otherwise,
 * and is shown with open(), so the call returns at once. The caller's callback runs later from the
 * dialog's finished signal, connected with the dialog as its context, and an empty callback is
 * skipped. Filter strings of the form "caption|pattern|…" become Qt name filters, with "*.*"
 * widened to "*".
 */
#include "app/qt_prompter.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace tarvos {

QString AnyFileFilter(const QString& caption)
{
    // The caption is cut at its last '(' and "(*)" is appended: "Other type (*.* )" has '(' at 11,
    // keeps "Other type " and gives "Other type (*)"; "Logs", with no bracket, is trimmed and
    // gives "Logs (*)".
    const qsizetype open = caption.lastIndexOf(QLatin1Char('('));
    return (open < 0 ? caption.trimmed() + QLatin1Char(' ') : caption.left(open)) + QStringLiteral("(*)");
}

namespace {

// Latin-1 maps each byte to one character, and the explicit length keeps embedded NUL bytes, so
// any byte string converts without failing.
QString FromBytes(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// "caption|pattern|caption|pattern" as the dialog's name filters: the
// captions carry their patterns in brackets. The pattern "*.*" means every
// file; on Linux it would hide the files without an extension, so its
// caption is given "*" instead.
QStringList NameFilters(const std::string& filter)
{
    QStringList out;
    const QStringList parts = FromBytes(filter).split(QLatin1Char('|'));
    // Pairs are read two at a time, so a trailing caption without a pattern is dropped: "A|*.a|B"
    // gives one filter, and an empty string, which splits into one empty part, gives none.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << (parts[i + 1] == QLatin1String("*.*") ? AnyFileFilter(parts[i]) : parts[i]);
    return out;
}

QMessageBox* NewBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const std::string& text,
                    QMessageBox::StandardButtons buttons)
{
    auto* box = new QMessageBox(icon, title, FromBytes(text), buttons, parent);
    // The box frees itself after it closes, which is why the callers keep no pointer to it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

} // namespace

void QtPrompter::confirm(const std::string& text, std::function<void(bool)> answer)
{
    auto* box = NewBox(parent_, QMessageBox::Question, QStringLiteral("Confirm"), text,
                       QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    // With the box as context the connection ends when the box is destroyed; the box is still
    // alive inside the slot, so its clicked button can be read.
    QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
        // A close that clicked no button yields NoButton here, so every answer other than an
        // explicit Yes reaches the caller as false.
        const bool yes = box->standardButton(box->clickedButton()) == QMessageBox::Yes;
        if (answer)
            answer(yes);
    });
    box->open();
}

void QtPrompter::message(BoxIcon icon, const std::string& text, std::function<void()> done)
{
    // These defaults cover Information and Question; the Question case changes only the icon and
    // keeps the title "Information".
    QMessageBox::Icon qicon = QMessageBox::Information;
    QString title = QStringLiteral("Information");
    switch (icon) {
    case BoxIcon::Error:
        qicon = QMessageBox::Critical;
        title = QStringLiteral("Error");
        break;
    case BoxIcon::Warning:
        qicon = QMessageBox::Warning;
        title = QStringLiteral("Warning");
        break;
    case BoxIcon::Question:
        qicon = QMessageBox::Question;
        break;
    case BoxIcon::Information:
        break;
    }
    auto* box = NewBox(parent_, qicon, title, text, QMessageBox::Ok);
    QObject::connect(box, &QMessageBox::finished, box, [done = std::move(done)](int) {
        if (done)
            done();
    });
    box->open();
}

void QtPrompter::inputText(const std::string& caption, const std::string& prompt, bool secret,
                           std::function<void(std::optional<std::string>)> answer)
{
    auto* dialog = new QInputDialog(parent_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent_ ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setWindowTitle(FromBytes(caption));
    dialog->setLabelText(FromBytes(prompt));
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    QObject::connect(dialog, &QInputDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        if (!answer)
            return;
        if (result == QDialog::Accepted) {
            // The typed text goes back as Latin-1 bytes, matching FromBytes; QString::toLatin1
            // turns characters outside Latin-1 into '?'.
            const QByteArray bytes = dialog->textValue().toLatin1();
            answer(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        } else {
            // Cancel or any other rejection reaches the caller as an empty optional, never as an
            // empty string.
            answer(std::nullopt);
        }
    });
    dialog->open();
}

void QtPrompter::chooseSaveFile(const SaveFileRequest& request,
                                std::function<void(std::optional<std::string>)> answer)
{
    auto* dialog = new QFileDialog(parent_);
    // The request's name becomes the dialog's object name, so the dialog can be found by that
    // name.
    dialog->setObjectName(FromBytes(request.name));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent_ ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The program asks its own question before a file is overwritten.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setNameFilters(NameFilters(request.filter));
    // Qt adds this suffix when the typed file name has none.
    dialog->setDefaultSuffix(FromBytes(request.defaultExtension));
    // The folder is read as UTF-8 by fromStdString, unlike the other request strings, which go
    // through FromBytes.
    dialog->setDirectory(QString::fromStdString(request.folder));
    dialog->selectFile(FromBytes(request.fileName));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        if (!answer)
            return;
        // Only the first selected file is passed on; an accepted dialog with no selection still
        // answers with an empty optional.
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            answer(files.first().toStdString());
        else
            answer(std::nullopt);
    });
    dialog->open();
}

} // namespace tarvos
