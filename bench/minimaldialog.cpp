// The baseline of launcher_bench: the least a Qt program does to show a dialog.
#include <QApplication>
#include <QDialog>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("Minimal");
    dialog.show();
    return QApplication::exec();
}
