#pragma once

#include "render/framecost.h"
#include "render/frametiming.h"

#include <QColor>
#include <QCoreApplication>
#include <QRect>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

class QPainter;
class TimeAxis;

// What the frames that showed each stretch of the music cost, as a strip along the bottom
// of the timeline: each column the colour of the worst frame measured under it against the
// frame's budget, its tooltip that frame's time and its costliest pass. The costs are kept
// in slots of the music finer than any column, one a frame at the budget's rate, so a
// resized or zoomed timeline shows what was measured, not what a column happened to keep.
class CostStrip
{
    Q_DECLARE_TR_FUNCTIONS(CostStrip)

public:
    // A frame's time at the debug window's frame rate, in milliseconds.
    static constexpr double FrameBudgetMs = FrameTiming().budgetMs();
    // The strip's height, in pixels, and its colours: a worst frame within three quarters
    // of the budget, within the budget, over it.
    static constexpr int Height = 6;
    static const QColor WithinBudget;
    static const QColor NearBudget;
    static const QColor OverBudget;
    // The costs are kept for slots of the music this many to a second, whatever the width
    // and the zoom they are drawn at.
    static constexpr double SlotsPerSecond = FrameTiming::DefaultRate;

    // The strip's colour for a worst frame of ms.
    static QColor colour(double ms);
    // What a person reads for the pass at index of names: the fixed passes as the cost
    // line has always shown them ("precalc", "3D", "post"), the others by their names.
    static QString passLabel(const std::vector<std::string> &names, std::size_t pass);

    // The music's length, which sizes the slots; what was measured stays where it still fits.
    void setDuration(double seconds);
    // A frame that showed the music at cost.time took cost.frameMs(): its slot keeps the
    // worst, with its costliest pass, until cleared. Times outside the music are dropped.
    // The part of a widget laid out along axis, height pixels high, to paint again: the
    // columns over the slot when its colour changed, else none.
    QRect add(const FrameCost &cost, const TimeAxis &axis, int height);
    void clear();

    // The tooltip at column x of axis: the worst frame's time and its costliest pass with
    // that pass's time; empty where no frame was measured.
    QString toolTip(const TimeAxis &axis, int x) const;
    // Along the bottom Height rows of a widget height pixels high.
    void paint(QPainter &painter, const TimeAxis &axis, int height) const;

private:
    // The worst frame of a slot of the music: its time, negative for none, and its
    // costliest pass (an index into names, -1 when no pass was timed) with that pass's time.
    struct Slot
    {
        float ms = -1.0f;
        int pass = -1;
        float passMs = 0.0f;
        PassNames names;
    };

    // The slot of the worst frame under each column of axis; -1 where no frame was measured.
    std::vector<int> _columns(const TimeAxis &axis) const;

    double _duration = 0.0;
    // A slot for each 1 / SlotsPerSecond of the music.
    std::vector<Slot> _slots;
};
