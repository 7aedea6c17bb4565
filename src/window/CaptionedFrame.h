#pragma once

#include <QGroupBox>

// A group box whose frame line runs through the middle of its caption, above
// the first row of fields, drawn here rather than by a style sheet.
class CaptionedFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};
