#include "ReadoutGlyphAtlas.h"

#include <cmath>
#include <limits>

namespace tessavore::editor
{
namespace
{
constexpr int stepsPerPixel = 256;
} // namespace

juce::AffineTransform ReadoutGlyphAtlas::deviceTransform (float pixelScale)
{
    // At one pixel per pixel the renderer only offsets positions, by nothing in a window; at
    // any other scale it maps them through the transform it was given, which a window sets as
    // a plain scale.
    if (juce::exactlyEqual (pixelScale, 1.0f))
        return {};

    return juce::AffineTransform::scale (pixelScale).translated (0.0f, 0.0f);
}

void ReadoutGlyphAtlas::reset (float pixelScale, juce::Colour colour)
{
    scale = pixelScale;
    textColour = colour;

    for (auto& steps : sprites)
        steps.clear();
}

const ReadoutGlyphAtlas::Sprite* ReadoutGlyphAtlas::find (const juce::PositionedGlyph& glyph, juce::Point<float> physicalPosition, juce::Point<int>& topLeft)
{
    const auto character = (size_t) glyph.getCharacter();

    if (character >= sprites.size() || ! (physicalPosition.x >= 0.0f && physicalPosition.y >= 0.0f) || physicalPosition.x >= 1.0e6f)
        return nullptr;

    // As the renderer moves a glyph's edge table: by the whole pixels below the position, and
    // its edges by the position in whole 256ths, truncated.
    const auto wholeX = (int) std::floor (physicalPosition.x);
    const auto step = (int) (physicalPosition.x * (float) stepsPerPixel) - wholeX * stepsPerPixel;

    if (! juce::isPositiveAndBelow (step, stepsPerPixel))
        return nullptr;

    auto& steps = sprites[character];

    if (steps.empty())
        steps.resize ((size_t) stepsPerPixel);

    auto& sprite = steps[(size_t) step];

    if (! sprite.rendered)
        render (glyph, step, sprite);

    if (! sprite.usable)
        return nullptr;

    topLeft = juce::Point { wholeX, (int) physicalPosition.y } - sprite.anchorPixel + sprite.covered.getPosition();
    return &sprite;
}

void ReadoutGlyphAtlas::render (const juce::PositionedGlyph& glyph, int step, Sprite& sprite) const
{
    sprite = {};
    sprite.rendered = true;

    // Room for the outline and two pixels around it, with the anchor on a whole pixel.
    juce::Path outline;
    glyph.createPath (outline);
    const auto bounds = outline.getBounds().translated (-glyph.getLeft(), -glyph.getBaselineY()) * scale;
    const juce::Point anchorPixel { 2 - (int) std::floor (bounds.getX()), 2 - (int) std::floor (bounds.getY()) };
    const auto width = anchorPixel.x + (int) std::ceil (bounds.getRight()) + 3;
    const auto height = anchorPixel.y + (int) std::ceil (bounds.getBottom()) + 2;

    if (width <= 0 || height <= 0)
        return;

    // The logical anchor that the renderer maps to the anchor pixel plus the step. The
    // renderer's own arithmetic decides: where dividing by the scale lands a hair to either
    // side, the anchor moves by the least amount a float can until it lands in the step. The
    // mapping never decreases and moves by far less than a step at a time, so it gets there.
    const auto device = deviceTransform (scale);
    const juce::Point target { anchorPixel.x * stepsPerPixel + step, anchorPixel.y };
    juce::Point anchor { ((float) anchorPixel.x + (float) step / (float) stepsPerPixel) / scale, (float) anchorPixel.y / scale };
    auto placed = glyph;

    for (int attempt = 0;; ++attempt)
    {
        placed = glyph;
        placed.moveBy (anchor.x - glyph.getLeft(), anchor.y - glyph.getBaselineY());

        const auto drawn = juce::AffineTransform::translation (placed.getLeft(), placed.getBaselineY()).followedBy ({});
        const auto physical = juce::Point { drawn.getTranslationX(), drawn.getTranslationY() }.transformedBy (device);
        const juce::Point reached { (int) (physical.x * (float) stepsPerPixel), (int) physical.y };

        if (reached == target)
            break;

        if (attempt == 64)
            return;

        const auto towards = [] (float value, int reachedValue, int targetValue)
        {
            if (reachedValue == targetValue)
                return value;

            return std::nextafter (value, reachedValue < targetValue ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest());
        };

        anchor = { towards (anchor.x, reached.x, target.x), towards (anchor.y, reached.y, target.y) };
    }

    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    {
        juce::Graphics g (image);

        if (! juce::exactlyEqual (scale, 1.0f))
            g.addTransform (juce::AffineTransform::scale (scale));

        g.setColour (textColour);
        placed.draw (g);
    }

    // Only the pixels the glyph touched are blended later.
    juce::Rectangle<int> covered;
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getNativeARGB() != 0)
                    covered = covered.getUnion ({ x, y, 1, 1 });
    }

    sprite.image = image;
    sprite.covered = covered;
    sprite.anchorPixel = anchorPixel;
    sprite.usable = true;
}
} // namespace tessavore::editor
