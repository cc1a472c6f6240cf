#pragma once
// The mini terminal pane: shows one TTermData of a line (or nothing) inside a sunken frame.

#include <QFrame>
#include <QRect>

class TTermData;

class TMicroTerm : public QFrame {
public:
    explicit TMicroTerm(QWidget* parent = nullptr);

    // Not owned; nil shows an empty pane.
    void SetTermData(TTermData* termData);
    TTermData* TermData() const { return data_; }
    // Repaints the part of the screen that a PutChar or Clear reported, without erasing.
    void InvalidateTerm(const QRect& dirty);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTermData* data_ = nullptr;
};
