#pragma once

#include <QStyledItemDelegate>

// The editor of the sync track list's Value cells: a line that takes a number (in the C
// locale's notation, whatever the desktop's) and hands it over with valueEntered once
// Enter is pressed, without writing it into the list, whose cells show the tracks'
// values at the play position. Escape, or leaving the cell, drops what was typed. Only
// the cells of tracks are edited (not those of a group's name), and only while editable.
class SyncValueDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The column of the values, and the item data role that holds a row's track name.
    static constexpr int ValueColumn = 1;
    static constexpr int TrackRole = Qt::UserRole;

    using QStyledItemDelegate::QStyledItemDelegate;

    void setEditable(bool editable) { _editable = editable; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void valueEntered(const QString &track, double value) const;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    bool _editable = true;
};
