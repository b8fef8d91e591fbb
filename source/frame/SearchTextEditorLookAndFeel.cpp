#include "frame/SearchTextEditorLookAndFeel.h"

SearchTextEditorLookAndFeel::SearchTextEditorLookAndFeel() = default;

SearchTextEditorLookAndFeel::~SearchTextEditorLookAndFeel() = default;

void SearchTextEditorLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                                           juce::TextEditor&)
{
    namespace Colours = juce::Colours;
    using juce::MathConstants;

    // The pill, d high with half circles of radius r at both ends; the
    // editor is two pixels taller, for the shadow below.
    const float d = (float)(height - 2);
    const float r = d / 2.0f;
    const float w = (float)width;

    juce::Path pill;
    pill.startNewSubPath(r, 0.0f);
    pill.lineTo(w - r, 0.0f);
    pill.addCentredArc(w - r, r, r, r, 0.0f, 0.0f, MathConstants<float>::pi);
    pill.lineTo(r, d);
    pill.addCentredArc(r, r, r, r, 0.0f, MathConstants<float>::pi, MathConstants<float>::twoPi);
    pill.closeSubPath();

    // A white field sunk under a dark edge along its top.
    g.setColour(Colours::black.withAlpha(0.4f));
    g.fillPath(pill);
    g.setColour(Colours::black.withAlpha(0.2f));
    g.fillPath(pill, juce::AffineTransform::translation(0.0f, 2.0f));
    g.setColour(Colours::white);
    g.fillPath(pill, juce::AffineTransform::translation(0.0f, 1.5f));

    juce::Path magnifier;
    magnifier.addEllipse(0.0f, 0.0f, r, r);
    magnifier.startNewSubPath(0.854f * r, 0.854f * r);
    magnifier.lineTo(0.65f * d, 0.65f * d);
    magnifier.applyTransform(juce::AffineTransform::translation(4.0f, (d - 0.65f * d) * 0.5f + 2.0f));

    const auto level = (juce::uint8)(0.5f * 255.0f);
    g.setColour(juce::Colour(level, level, level));
    g.strokePath(magnifier, juce::PathStrokeType(2.0f));
}

void SearchTextEditorLookAndFeel::drawTextEditorOutline(juce::Graphics&, int, int, juce::TextEditor&) {}
