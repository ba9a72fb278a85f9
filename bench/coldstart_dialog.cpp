// The reference of the cold-start benchmark: the least Qt Widgets program that shows a dialog, with the same
// mark on the error stream as KivoClient's login dialog.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("登录"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("用户名"), &dialog));
    layout->addWidget(new QLineEdit(&dialog));
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog));
    QTimer::singleShot(0, &dialog, [] {
        std::fputs("login dialog on screen\n", stderr);
        std::fflush(stderr);
    });
    return dialog.exec();
}
