/*
 * Converts between lists of textbook filters and the six equalizer bands by comparing response
 * curves in dB on one shared frequency grid. Fitting first assigns filters to bands, then picks
 * table entries for each band alone, and finally moves all bands together until their sum stops
 * getting closer to the target. Correction towards a free curve places bands one at a time on the
 * largest remaining difference and ends in the same joint search. Export goes the other way and
 * writes each band as the filter with the same response. Band curves come from the equalizer model
 * itself, filter curves from the designs here.
 */
#include "model/dsp/EqFit.h"

#include "model/dsp/EqTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

namespace eqfit {
namespace {

using filterlist::Filter;
using filterlist::FilterList;
using filterlist::FilterType;

constexpr double kPi = 3.141592653589793;
// The rate at which CEqModel designs its bands. PeakQ and Export must use the same one, or the
// exported filters would be warped differently from the bands.
constexpr double kEditorRate = 48000.0;
// Band indices count from 0, so these are the bands that the messages call 1 and 6.
constexpr int kFirst = 0;
constexpr int kLast = kBands - 1;

// The defaults pass the signal unchanged. a0 is not divided out, and a1 and a2 stand in the
// denominator with a plus sign, the opposite of CEqModel's coefficients, so the two sets cannot be
// exchanged.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
};

// The textbook ("cookbook") designs, and first-order shelves whose gain is
// half its dB at Fc, both through the bilinear transform warped at Fc.
Biquad Design(const Filter& f, double rate)
{
    const double w0 = 2.0 * kPi * f.frequencyHz / rate;
    const double cs = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * f.q);
    // The square root of the linear gain, since a peak reaches a² at its centre: for +12 dB, a is
    // about 2 and the gain about 4.
    const double a = std::pow(10.0, f.gainDb / 40.0);
    const double sa = 2.0 * std::sqrt(a) * alpha;
    const double k = std::tan(w0 / 2.0);
    switch (f.type) {
    case FilterType::kPeak:
        return {1 + alpha * a, -2 * cs, 1 - alpha * a, 1 + alpha / a, -2 * cs, 1 - alpha / a};
    case FilterType::kLowShelf:
        return {a * ((a + 1) - (a - 1) * cs + sa), 2 * a * ((a - 1) - (a + 1) * cs), a * ((a + 1) - (a - 1) * cs - sa),
                (a + 1) + (a - 1) * cs + sa,       -2 * ((a - 1) + (a + 1) * cs),    (a + 1) + (a - 1) * cs - sa};
    case FilterType::kHighShelf:
        return {a * ((a + 1) + (a - 1) * cs + sa), -2 * a * ((a - 1) + (a + 1) * cs), a * ((a + 1) + (a - 1) * cs - sa),
                (a + 1) - (a - 1) * cs + sa,       2 * ((a - 1) - (a + 1) * cs),      (a + 1) - (a - 1) * cs - sa};
    case FilterType::kLowShelf1:
        // At DC this comes to 2ka² / 2k = a², the full gain, and at half the sample rate to 2a /
        // 2a = 1. The high shelf below mirrors it.
        return {a * (1 + k * a), a * (k * a - 1), 0, a + k, k - a, 0};
    case FilterType::kHighShelf1:
        return {a * (a + k), a * (k - a), 0, 1 + k * a, k * a - 1, 0};
    case FilterType::kHighPass:
        return {(1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterType::kLowPass:
        return {(1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterType::kNotch:
        return {1, -2 * cs, 1, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterType::kAllPass:
        return {1 - alpha, -2 * cs, 1 + alpha, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterType::kBandPass:
        return {alpha, 0, -alpha, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterType::kNone:
        break;
    }
    return {};
}

// Evaluates numerator and denominator on the unit circle and adds the level to the sum. Adding dB
// is the same as running the filters in series, so one curve can collect a whole list.
void AddResponse(const Filter& f, double rate, Curve& sum)
{
    const Biquad q = Design(f, rate);
    for (int i = 0; i < kGridPoints; ++i) {
        const double w = 2.0 * kPi * GridHz(i) / rate;
        const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
        const double nre = q.b0 + q.b1 * c1 + q.b2 * c2, nim = -q.b1 * s1 - q.b2 * s2;
        const double dre = q.a0 + q.a1 * c1 + q.a2 * c2, dim = -q.a1 * s1 - q.a2 * s2;
        // A notch or cut can have a zero exactly on a grid point; the floor keeps the logarithm
        // finite there.
        const double num = std::max(nre * nre + nim * nim, 1e-30);
        // The ratio is already squared, hence 10 and not 20 in front of the logarithm. a0 needs no
        // division because all six coefficients enter the ratio.
        sum[static_cast<std::size_t>(i)] += 10.0 * std::log10(num / (dre * dre + dim * dim));
    }
}

Curve FilterResponse(const Filter& f, double rate)
{
    Curve c{};
    AddResponse(f, rate, c);
    return c;
}

double SquaredError(const Curve& a, const Curve& b)
{
    double e = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        e += (a[i] - b[i]) * (a[i] - b[i]);
    return e;
}

double SquaredError(const Curve& a, const Curve& b, const Curve* weight)
{
    // Without weights each grid point counts the same.
    if (weight == nullptr)
        return SquaredError(a, b);
    double e = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        e += (*weight)[i] * (a[i] - b[i]) * (a[i] - b[i]);
    return e;
}

// One band's response in dB, designed as the graph designs it.
class CBandDesigner {
public:
    // Constructing the model fills sine and cosine tables for the whole grid, so a fit builds one
    // designer and hands it on by reference.
    CBandDesigner() : model_(std::make_unique<CEqModel>()) {}

    void Add(const BandSetting& s, Curve& sum, double sign = 1.0)
    {
        // Each call reuses band 0 and overwrites the previous design, so nothing carries over
        // between settings. The setting's on flag is not looked at; callers must skip bands that
        // are off.
        model_->SetBand(0, s.type, s.gain, s.frequency, s.q);
        model_->ComputeBandResponse(0);
        // A view into the model's own storage, valid as this curve only until the next design. The
        // model takes 20·log10 of a squared magnitude, twice the dB value, which the factor 0.5
        // below brings back.
        const auto r = model_->Response(0);
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += sign * 0.5 * static_cast<double>(r[i]);
    }
    Curve Response(const BandSetting& s)
    {
        Curve c{};
        Add(s, c);
        return c;
    }

private:
    std::unique_ptr<CEqModel> model_;
};

bool IsLowEnd(FilterType t)
{
    return t == FilterType::kLowShelf || t == FilterType::kLowShelf1 || t == FilterType::kHighPass;
}

bool IsHighEnd(FilterType t)
{
    return t == FilterType::kHighShelf || t == FilterType::kHighShelf1 || t == FilterType::kLowPass;
}

// First- and second-order shelves land on the same band type, so a difference in slope is left to
// the response search. The default serves peaks; Assign has already turned away the types no band
// can take.
std::uint8_t BandType(FilterType t)
{
    switch (t) {
    case FilterType::kLowShelf:
    case FilterType::kLowShelf1:
        return kEqLowShelve;
    case FilterType::kHighShelf:
    case FilterType::kHighShelf1:
        return kEqHighShelve;
    case FilterType::kHighPass:
        return kEqLowCut;
    case FilterType::kLowPass:
        return kEqHighCut;
    default:
        return kEqParametric;
    }
}

// Distance is measured on the logarithm, so equal ratios count as equally far. Between entries at
// 100 and 200 Hz, 145 Hz would go to 200, although 100 is nearer in Hz. On a tie the lower index
// stays.
std::uint8_t NearestFrequency(double hz)
{
    int best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < eqtables::kFrequencyCount; ++i) {
        const double d = std::abs(std::log(static_cast<double>(eqtables::FrequencyHz(static_cast<unsigned>(i))) / hz));
        if (d < bestDistance)
            bestDistance = d, best = i;
    }
    return static_cast<std::uint8_t>(best);
}

// Compares ratios as NearestFrequency does, so Q 0.5 and Q 2 are equally far from Q 1.
std::uint8_t NearestQ(double q)
{
    int best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < eqtables::kQCount; ++i) {
        const double d = std::abs(std::log(static_cast<double>(eqtables::Q(static_cast<unsigned>(i))) / q));
        if (d < bestDistance)
            bestDistance = d, best = i;
    }
    return static_cast<std::uint8_t>(best);
}

std::uint8_t NearestGain(double db)
{
    // One index step is 1 dB. Halves round away from zero, so −2.5 dB becomes three steps below
    // neutral, and values beyond the range stop at its ends.
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(db)) + kNeutralGain, kGainMin, kGainMax));
}

std::string Describe(const Filter& f)
{
    char text[96];
    // The temporary string supplies the terminating zero that %s needs and lives until the call
    // returns. Longer text would be cut to fit the buffer.
    std::snprintf(text, sizeof text, "%s %.0f Hz %+.1f dB Q %.2f", std::string(filterlist::TypeWord(f.type)).c_str(),
                  f.frequencyHz, f.gainDb, f.q);
    return text;
}

// Which filter each band takes: shelves and cuts to bands 1 and 6, peaks to
// the parametric bands, by the largest effect when they do not all fit.
struct Assignment {
    std::array<int, kBands> filter{}; // index into the list, −1 for none
    // Filters that are on but got no band. Those switched off are dropped without an entry.
    std::vector<LeftOut> leftOut;
};

// Sorts the filters into low-end, high-end and peak groups, then fills bands in that order: the
// end groups claim bands 1 and 6 first, and peaks share what remains. With no shelf or cut in the
// list, all six bands are open to peaks.
Assignment Assign(const FilterList& list)
{
    Assignment a;
    a.filter.fill(-1);
    std::vector<double> effect(list.filters.size(), 0.0);
    std::vector<int> lows, highs, peaks;
    for (std::size_t n = 0; n < list.filters.size(); ++n) {
        const Filter& f = list.filters[n];
        if (!f.on)
            continue;
        // The RMS level in dB over the grid, measured against a flat curve. A wide 3 dB peak can
        // therefore outrank a narrow 6 dB one.
        effect[n] = RmsDifference(FilterResponse(f, list.sampleRateHz), Curve{});
        const int index = static_cast<int>(n);
        if (IsLowEnd(f.type))
            lows.push_back(index);
        else if (IsHighEnd(f.type))
            highs.push_back(index);
        else if (f.type == FilterType::kPeak)
            peaks.push_back(index);
        else
            a.leftOut.push_back({f.number, Describe(f), "no band can be this type"});
    }
    const auto byEffect = [&](int x, int y) {
        return effect[static_cast<std::size_t>(x)] > effect[static_cast<std::size_t>(y)];
    };
    // The strongest filter of the group gets the band and the others are reported. The stable sort
    // lets the earlier filter win when two have equal effect.
    const auto takeEnd = [&](std::vector<int>& group, int band, const char* reason) {
        std::stable_sort(group.begin(), group.end(), byEffect);
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (i == 0)
                a.filter[static_cast<std::size_t>(band)] = group[i];
            else
                a.leftOut.push_back({list.filters[static_cast<std::size_t>(group[i])].number,
                                     Describe(list.filters[static_cast<std::size_t>(group[i])]), reason});
        }
    };
    takeEnd(lows, kFirst, "band 1 takes one low shelf or cut");
    takeEnd(highs, kLast, "band 6 takes one high shelf or cut");

    // This must run after both ends are settled, because it offers bands 1 and 6 to peaks when no
    // shelf or cut took them. The indices are in rising order, and the erase below keeps them so.
    std::vector<int> free;
    for (int b = 0; b < kBands; ++b) {
        if (a.filter[static_cast<std::size_t>(b)] < 0)
            free.push_back(b);
    }
    std::stable_sort(peaks.begin(), peaks.end(), byEffect);
    std::vector<int> kept(peaks.begin(),
                          peaks.begin() + static_cast<std::ptrdiff_t>(std::min(peaks.size(), free.size())));
    for (std::size_t i = kept.size(); i < peaks.size(); ++i) {
        const Filter& f = list.filters[static_cast<std::size_t>(peaks[i])];
        a.leftOut.push_back({f.number, Describe(f), "more peaks than free bands; smaller effect than those kept"});
    }
    // A peak goes to the band of its own number where that band is free, so
    // that a list written from the bands comes back band for band.
    std::vector<int> waiting;
    for (const int p : kept) {
        // A number outside the bands, or one already used by a stronger peak, is not found among
        // the free bands, and the peak then waits for the second round.
        const int band = list.filters[static_cast<std::size_t>(p)].number - 1;
        const auto slot = std::find(free.begin(), free.end(), band);
        if (slot != free.end()) {
            a.filter[static_cast<std::size_t>(band)] = p;
            free.erase(slot);
        } else {
            waiting.push_back(p);
        }
    }
    // Waiting peaks go by frequency into the remaining bands, lowest first. With bands 2 and 5
    // left, peaks at 4000 and 200 Hz put 200 Hz on band 2 and 4000 Hz on band 5.
    std::sort(waiting.begin(), waiting.end(), [&](int x, int y) {
        return list.filters[static_cast<std::size_t>(x)].frequencyHz <
               list.filters[static_cast<std::size_t>(y)].frequencyHz;
    });
    // There are at least as many free bands as waiting peaks, since no more were kept than there
    // were bands and each one placed used up one of each.
    for (std::size_t i = 0; i < waiting.size(); ++i)
        a.filter[static_cast<std::size_t>(free[i])] = waiting[i];
    // Rejections were collected reason by reason; this puts them back in list order.
    std::sort(a.leftOut.begin(), a.leftOut.end(),
              [](const LeftOut& x, const LeftOut& y) { return x.number < y.number; });
    return a;
}

// The table entry whose band alone has the filter's response.
BandSetting MapByResponse(const Filter& f, double rate, CBandDesigner& designer)
{
    // The curve uses the list's own sample rate, because the warping near the top of the band
    // depends on it.
    const Curve want = FilterResponse(f, rate);
    BandSetting s;
    s.on = true;
    s.type = BandType(f.type);
    // Cuts ignore the gain in their design, so they carry the neutral index.
    s.gain = s.type == kEqLowCut || s.type == kEqHighCut ? std::uint8_t{kNeutralGain} : NearestGain(f.gainDb);
    s.frequency = NearestFrequency(f.frequencyHz);
    double best = std::numeric_limits<double>::max();
    BandSetting pick = s;
    // For a peak, centre and gain are read from the filter and only Q is searched, over the whole
    // table. The band's Q is scaled differently from the textbook one, so the nearest number need
    // not give the nearest curve.
    if (s.type == kEqParametric) {
        for (int q = 0; q < eqtables::kQCount; ++q) {
            BandSetting c = s;
            c.q = static_cast<std::uint8_t>(q);
            const double e = SquaredError(designer.Response(c), want);
            if (e < best)
                best = e, pick = c;
        }
        return pick;
    }
    // A shelf's or cut's Fc is not where the band's corner is.
    for (int fi = 0; fi < eqtables::kFrequencyCount; ++fi) {
        // Type and gain are held while every table frequency is tried. Q keeps its default, as
        // shelves and cuts do not use it.
        BandSetting c = s;
        c.frequency = static_cast<std::uint8_t>(fi);
        const double e = SquaredError(designer.Response(c), want);
        if (e < best)
            best = e, pick = c;
    }
    return pick;
}

// A band left off at neutral gain. The frequency is a table index, low for the first band, high
// for the last and in between for the others; it has no effect on the response while the band is
// off.
BandSetting Unused(int band)
{
    BandSetting s;
    s.type = kEqParametric;
    s.frequency = static_cast<std::uint8_t>(band == kFirst ? 20 : band == kLast ? 110 : 72);
    return s;
}

int Clamp(int v, int hi)
{
    return std::clamp(v, 0, hi);
}

// Moves one band at a time to the best of its neighbouring table entries,
// the others held, until no move lowers the summed squared difference.
void Refine(BandSet& bands, const Curve& target, CBandDesigner& designer, const Curve* weight = nullptr,
            int maxGain = kGainMax)
{
    // Each band's curve is kept so that a trial needs only one new design. Bands that are off keep
    // a zero curve and add nothing to the sum.
    std::array<Curve, kBands> responses{};
    Curve sum{};
    for (std::size_t b = 0; b < bands.size(); ++b) {
        if (bands[b].on)
            responses[b] = designer.Response(bands[b]);
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += responses[b][i];
    }
    double error = SquaredError(sum, target, weight);
    // Up to two table steps either way per value: 124 neighbours for a parametric band, 24 for a
    // shelf, which has no Q, and 4 for a cut, which has only its frequency.
    constexpr int kReach = 2;
    // The cap bounds the running time; normally the loop ends at the first pass in which no band
    // moves. The result is the best within reach of single-band moves, not necessarily the best of
    // all settings.
    for (int pass = 0; pass < 30; ++pass) {
        bool moved = false;
        for (std::size_t b = 0; b < bands.size(); ++b) {
            if (!bands[b].on)
                continue;
            const BandSetting start = bands[b];
            const bool usesGain = start.type != kEqLowCut && start.type != kEqHighCut;
            const bool usesQ = start.type == kEqParametric;
            // Taking the band's own curve out of the sum once lets each candidate be tested by
            // adding just its response.
            Curve others = sum;
            for (std::size_t i = 0; i < others.size(); ++i)
                others[i] -= responses[b][i];
            BandSetting best = start;
            Curve bestResponse = responses[b];
            for (int dg = usesGain ? -kReach : 0; dg <= (usesGain ? kReach : 0); ++dg) {
                for (int df = -kReach; df <= kReach; ++df) {
                    for (int dq = usesQ ? -kReach : 0; dq <= (usesQ ? kReach : 0); ++dq) {
                        if (dg == 0 && df == 0 && dq == 0)
                            continue;
                        BandSetting c = start;
                        // The upper limit is raised to kGainMin if maxGain lies below it, because
                        // std::clamp requires ordered limits.
                        c.gain = static_cast<std::uint8_t>(
                            std::clamp(start.gain + dg, kGainMin, std::max(maxGain, kGainMin)));
                        c.frequency =
                            static_cast<std::uint8_t>(Clamp(start.frequency + df, eqtables::kFrequencyCount - 1));
                        c.q = static_cast<std::uint8_t>(Clamp(start.q + dq, eqtables::kQCount - 1));
                        // At the end of a table, clamping can turn a step back into the starting
                        // value, which needs no second evaluation.
                        if (c == start)
                            continue;
                        Curve candidate = others;
                        const Curve r = designer.Response(c);
                        for (std::size_t i = 0; i < candidate.size(); ++i)
                            candidate[i] += r[i];
                        const double e = SquaredError(candidate, target, weight);
                        // The small margin stops rounding noise from counting as progress, which
                        // could keep bands moving back and forth between equally good settings.
                        if (e < error - 1e-9) {
                            error = e;
                            best = c;
                            bestResponse = r;
                        }
                    }
                }
            }
            if (!(best == start)) {
                bands[b] = best;
                responses[b] = bestResponse;
                // Rebuilt with the same additions as the winning candidate, so the sum still
                // matches the error stored for it.
                for (std::size_t i = 0; i < sum.size(); ++i)
                    sum[i] = others[i] + bestResponse[i];
                moved = true;
            }
        }
        if (!moved)
            break;
    }
}

// The Q of the textbook peak at the band's centre and gain that has the
// band's response, by a golden-section search over log Q.
double PeakQ(const BandSetting& s, const Curve& band)
{
    Filter f;
    f.type = FilterType::kPeak;
    f.frequencyHz = eqtables::FrequencyHz(s.frequency);
    f.gainDb = s.gain - kNeutralGain;
    // At neutral gain the band is flat and any Q would match, so the search has nothing to decide
    // and the table's own Q is returned.
    if (s.gain == kNeutralGain)
        return eqtables::Q(s.q);
    // Each evaluation writes the trial Q into the shared filter before designing it.
    const auto cost = [&](double logQ) {
        f.q = std::exp(logQ);
        return SquaredError(FilterResponse(f, kEditorRate), band);
    };
    // This ratio satisfies r² = 1 − r, so after the interval shrinks one inner point is already in
    // place and each round costs one new evaluation. The method relies on the error having a
    // single minimum between Q 0.05 and Q 60.
    constexpr double kRatio = 0.6180339887498949;
    double lo = std::log(0.05), hi = std::log(60.0);
    double x1 = hi - kRatio * (hi - lo), x2 = lo + kRatio * (hi - lo);
    double f1 = cost(x1), f2 = cost(x2);
    // Sixty rounds shrink the starting width of ln 1200, about 7.1, to roughly 2e-12.
    for (int i = 0; i < 60; ++i) {
        if (f1 < f2) {
            // The minimum lies below x2. The old x1 and its cost must move to x2 before x1 is
            // computed anew.
            hi = x2, x2 = x1, f2 = f1;
            x1 = hi - kRatio * (hi - lo), f1 = cost(x1);
        } else {
            lo = x1, x1 = x2, f1 = f2;
            x2 = lo + kRatio * (hi - lo), f2 = cost(x2);
        }
    }
    return std::exp(0.5 * (lo + hi));
}

} // namespace

// This has to stay the grid on which CEqModel computes its responses, since curves from both
// sources are compared point by point. Every 174 points are a decade: point 0 is 20 Hz, point 174
// is 200 Hz.
double GridHz(int i)
{
    return 20.0 * std::pow(10.0, 3.0 * static_cast<double>(i) / 522.0);
}

Curve ListResponse(const FilterList& list)
{
    Curve sum{};
    for (const Filter& f : list.filters) {
        if (f.on && f.type != FilterType::kNone)
            AddResponse(f, list.sampleRateHz, sum);
    }
    return sum;
}

// The on flag is checked here because the designer ignores it.
Curve BandsResponse(const BandSet& bands)
{
    CBandDesigner designer;
    Curve sum{};
    for (const BandSetting& s : bands) {
        if (s.on)
            designer.Add(s, sum);
    }
    return sum;
}

double LargestDifference(const Curve& a, const Curve& b)
{
    double m = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

// Unweighted. Against an all-zero curve it gives the RMS level of the other one, which is how
// Assign ranks filters.
double RmsDifference(const Curve& a, const Curve& b)
{
    return std::sqrt(SquaredError(a, b) / static_cast<double>(a.size()));
}

FitResult Fit(const FilterList& list)
{
    FitResult result;
    CBandDesigner designer;
    const Assignment a = Assign(list);
    for (int b = 0; b < kBands; ++b) {
        const int n = a.filter[static_cast<std::size_t>(b)];
        // Each band is first matched by itself, which gives the joint search a start close to the
        // goal; that search only looks two steps around.
        result.bands[static_cast<std::size_t>(b)] =
            n < 0 ? Unused(b) : MapByResponse(list.filters[static_cast<std::size_t>(n)], list.sampleRateHz, designer);
    }
    result.leftOut = a.leftOut;
    // This target includes filters that found no band, so the refinement bends the bands towards
    // their effect too, and both reported differences include what remains of it.
    result.imported = ListResponse(list);
    Refine(result.bands, result.imported, designer);
    // Computed afresh from the final settings, since Refine keeps its running sum to itself.
    result.fitted = BandsResponse(result.bands);
    result.largestDifferenceDb = LargestDifference(result.fitted, result.imported);
    result.rmsDifferenceDb = RmsDifference(result.fitted, result.imported);
    return result;
}

BandSet Correct(const Curve& wanted, const Curve& weight, int maxGain)
{
    CBandDesigner designer;
    BandSet bands;
    Curve sum{};
    // A limit below neutral is raised to neutral, which means that bands may cut but not boost.
    const int highest = std::clamp(maxGain, kNeutralGain, kGainMax);
    for (int b = 0; b < kBands; ++b) {
        // The largest difference left that the band may take.
        int at = -1;
        // Differences of up to 0.5 dB are left alone. Anything larger rounds to at least one gain
        // step, so a band is not spent on a flat setting.
        double worst = 0.5;
        for (int i = 0; i < kGridPoints; ++i) {
            const auto n = static_cast<std::size_t>(i);
            const double r = wanted[n] - sum[n];
            // With no boost allowed, only points where the sum lies above the wanted curve
            // qualify; a dip there could not be filled.
            if (weight[n] > 0.0 && (r < 0.0 || highest > kNeutralGain) && std::abs(r) > worst)
                worst = std::abs(r), at = i;
        }
        // The sum does not change here, so the remaining bands find nothing either and also end up
        // unused.
        if (at < 0) {
            bands[static_cast<std::size_t>(b)] = Unused(b);
            continue;
        }
        const double r = wanted[static_cast<std::size_t>(at)] - sum[static_cast<std::size_t>(at)];
        BandSetting s;
        s.on = true;
        s.type = kEqParametric;
        s.frequency = NearestFrequency(GridHz(at));
        // With a limit of neutral + 3, a difference of 7.3 dB gives neutral + 3, and a later band
        // may take up what is left.
        s.gain =
            static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(r)) + kNeutralGain, kGainMin, highest));
        double best = std::numeric_limits<double>::max();
        BandSetting pick = s;
        for (int q = 0; q < eqtables::kQCount; ++q) {
            BandSetting c = s;
            c.q = static_cast<std::uint8_t>(q);
            // Q is judged on the total with the bands already placed, and only where the weight
            // counts, so a wide band pays for disturbing its neighbours.
            Curve total = sum;
            designer.Add(c, total);
            const double e = SquaredError(total, wanted, &weight);
            if (e < best)
                best = e, pick = c;
        }
        bands[static_cast<std::size_t>(b)] = pick;
        // The next band must see only what is still left over.
        designer.Add(pick, sum);
    }
    Refine(bands, wanted, designer, &weight, highest);
    return bands;
}

BandSet Rounded(const FilterList& list)
{
    // Uses the same assignment as Fit, so the two results differ only in how the table values were
    // chosen.
    const Assignment a = Assign(list);
    BandSet bands;
    for (int b = 0; b < kBands; ++b) {
        const int n = a.filter[static_cast<std::size_t>(b)];
        if (n < 0) {
            bands[static_cast<std::size_t>(b)] = Unused(b);
            continue;
        }
        const Filter& f = list.filters[static_cast<std::size_t>(n)];
        BandSetting& s = bands[static_cast<std::size_t>(b)];
        s.on = true;
        s.type = BandType(f.type);
        s.gain = s.type == kEqLowCut || s.type == kEqHighCut ? std::uint8_t{kNeutralGain} : NearestGain(f.gainDb);
        s.frequency = NearestFrequency(f.frequencyHz);
        s.q = NearestQ(f.q);
    }
    return bands;
}

FilterList Export(const BandSet& bands)
{
    FilterList list;
    CBandDesigner designer;
    // Numbers start at 1 and match the band positions, which is what lets Assign put a peak back
    // on its own band.
    int number = 0;
    for (const BandSetting& s : bands) {
        Filter f;
        f.number = ++number;
        f.on = s.on;
        const double hz = eqtables::FrequencyHz(s.frequency);
        // The gain index is limited as the model limits it. As in Design, a is the square root of
        // the linear gain.
        const double a = std::pow(10.0, (std::min<int>(s.gain, kGainMax) - kNeutralGain) / 40.0);
        const double k = std::tan(kPi * hz / kEditorRate);
        f.gainDb = std::min<int>(s.gain, kGainMax) - kNeutralGain;
        switch (s.type) {
        case kEqLowCut:
        case kEqHighCut:
            // Two coincident poles: the textbook pass filter of Q 0.5.
            f.type = s.type == kEqLowCut ? FilterType::kHighPass : FilterType::kLowPass;
            f.frequencyHz = hz;
            f.gainDb = 0.0;
            f.q = 0.5;
            break;
        case kEqLowShelve:
            // The band's pole stands at Fc / A once warped.
            f.type = FilterType::kLowShelf1;
            // The arctangent undoes the warping of a·k. Design then gets a pole that depends on k
            // alone, like the band's. A +12 dB low shelf at 1000 Hz is written as about 1987 Hz.
            f.frequencyHz = kEditorRate / kPi * std::atan(a * k);
            break;
        case kEqHighShelve:
            f.type = FilterType::kHighShelf1;
            // The mirror case divides by a: the same +12 dB at 1000 Hz becomes about 502 Hz for a
            // high shelf.
            f.frequencyHz = kEditorRate / kPi * std::atan(k / a);
            break;
        default:
            f.type = FilterType::kPeak;
            f.frequencyHz = hz;
            // The band's Q cannot be copied, so the Q is found from the response. The band is
            // designed even when it is off, which gives its OFF entry a matching Q as well.
            f.q = PeakQ(s, designer.Response(BandSetting{kEqParametric, s.gain, s.frequency, s.q, true}));
            break;
        }
        list.filters.push_back(f);
    }
    return list;
}

} // namespace eqfit
