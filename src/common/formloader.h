#pragma once

#include <QObject>
#include <QString>
#include <QUiLoader>

#include <filesystem>
#include <stdexcept>
#include <string>

// Loads a Qt Designer form into an existing widget, so that the form's top-level
// widget is that widget itself: its central widget, menus, tool bars, status bar and
// actions become the widget's own. Failures throw std::runtime_error naming the file.
class FormLoader : public QUiLoader
{
public:
    static void load(QWidget *target, const std::filesystem::path &file);

    // The form's object of type T called name, or an error naming the form and what is missing.
    template <typename T>
    static T *child(QObject *root, const char *name, const std::filesystem::path &file)
    {
        T *found = root->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            throw std::runtime_error(file.string() + ": the form has no " + T::staticMetaObject.className() +
                                     " named \"" + name + "\"");
        return found;
    }

protected:
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override;

private:
    explicit FormLoader(QWidget *target);

    QWidget *_target;
    bool _targetUsed = false;
};
