#include "common/formloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QWidget>

FormLoader::FormLoader(QWidget *target) : _target(target) {}

void FormLoader::load(QWidget *target, const std::filesystem::path &file)
{
    QFile form(QString::fromStdString(file.string()));
    if (!form.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.string() + ": cannot read the form: " + form.errorString().toStdString());
    // Qt Designer's widget plugins would be loaded as the loader is made (the one Debian
    // ships pulls in Qt Quick, tens of milliseconds); the forms use none of them.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    FormLoader loader(target);
    QCoreApplication::setLibraryPaths(libraryPaths);
    QWidget *top = loader.QUiLoader::load(&form);
    if (!top)
        throw std::runtime_error(file.string() + ": cannot load the form: " + loader.errorString().toStdString());
    if (top != target) {
        delete top;
        throw std::runtime_error(file.string() + ": the form's top-level widget is not a " +
                                 target->metaObject()->className());
    }
}

QWidget *FormLoader::createWidget(const QString &className, QWidget *parent, const QString &name)
{
    if (!parent && !_targetUsed && _target->inherits(className.toLatin1().constData())) {
        _targetUsed = true;
        return _target;
    }
    return QUiLoader::createWidget(className, parent, name);
}
