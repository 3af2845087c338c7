// Modal message boxes on Qt Widgets.
#include "message_box.h"

#include <QMessageBox>

namespace tavrel {

namespace {

class QtMessageBoxes final : public MessageBoxes {
public:
    void information(const QString& title, const QString& text) override { show(QMessageBox::Information, title, text); }
    void error(const QString& title, const QString& text) override { show(QMessageBox::Critical, title, text); }

private:
    static void show(QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok);
        // Texts may quote remote documents and failure descriptions: never read them as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
};

} // namespace

std::unique_ptr<MessageBoxes> make_message_boxes() { return std::make_unique<QtMessageBoxes>(); }

} // namespace tavrel
