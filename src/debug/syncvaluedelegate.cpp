#include "debug/syncvaluedelegate.h"

#include <QDoubleValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

QWidget *SyncValueDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (!_editable || index.column() != ValueColumn || index.siblingAtColumn(0).data(TrackRole).toString().isEmpty())
        return nullptr;
    auto *editor = new QLineEdit(parent);
    auto *validator = new QDoubleValidator(editor);
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::ScientificNotation);
    editor->setValidator(validator);
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return editor;
}

void SyncValueDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    // The cell keeps showing the track's value; the value typed becomes a key, if it is one.
    const auto *line = qobject_cast<QLineEdit *>(editor);
    bool ok = false;
    const double value = line ? QLocale::c().toDouble(line->text().trimmed(), &ok) : 0.0;
    if (ok && std::isfinite(value) && std::abs(value) <= 3.4e38)
        emit valueEntered(index.siblingAtColumn(0).data(TrackRole).toString(), value);
}

bool SyncValueDelegate::eventFilter(QObject *object, QEvent *event)
{
    // Only Enter commits: the base class would commit on leaving the cell too.
    if (event->type() == QEvent::FocusOut) {
        if (auto *editor = qobject_cast<QWidget *>(object)) {
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            return false;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
