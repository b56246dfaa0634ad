#include "ui/components/SymbolGlyphTable.h"

#include <algorithm>
#include <vector>

namespace mk {
namespace {

using L = QLatin1StringView;

// System symbol names used across the app, each with the Material Icons
// glyph that stands in for it (the glyph's Material name follows).
constexpr SymbolGlyph kGlyphs[] = {
    {L("stethoscope"), 0xe548}, // local_hospital
    {L("airplane"), 0xe539}, // flight
    {L("bicycle"), 0xe52f}, // directions_bike
    {L("scissors"), 0xe14e}, // content_cut
    {L("desktopcomputer"), 0xe30c}, // desktop_windows
    {L("wifi"), 0xe63e}, // wifi
    {L("link"), 0xe157}, // link
    {L("sparkles"), 0xe65f}, // auto_awesome
    {L("headphones"), 0xe310}, // headset
    {L("sun.max.fill"), 0xe430}, // wb_sunny
    {L("sun.max"), 0xe430}, // wb_sunny
    {L("sunrise.fill"), 0xe1c6}, // wb_twilight
    {L("moon.fill"), 0xe51c}, // dark_mode
    {L("circle.lefthalf.filled"), 0xeb37}, // contrast
    {L("checklist"), 0xe6b1}, // checklist
    {L("folder"), 0xe2c7}, // folder
    {L("folder.fill"), 0xe2c7}, // folder
    {L("calendar"), 0xe935}, // calendar_today
    {L("infinity"), 0xeb3d}, // all_inclusive
    {L("calendar.badge.checkmark"), 0xe614}, // event_available
    {L("calendar.badge.minus"), 0xe615}, // event_busy
    {L("calendar.badge.clock"), 0xe8b5}, // schedule
    {L("doc.text"), 0xe873}, // description
    {L("doc.fill"), 0xe24d}, // insert_drive_file
    {L("doc.on.doc"), 0xe14d}, // content_copy
    {L("list.clipboard"), 0xe85d}, // assignment
    {L("list.bullet.clipboard.fill"), 0xe85d}, // assignment
    {L("list.bullet"), 0xe241}, // format_list_bulleted
    {L("person.2"), 0xe7fc}, // people_outline
    {L("person.2.fill"), 0xe7fb}, // people
    {L("person.3.fill"), 0xf233}, // groups
    {L("person.fill"), 0xe7fd}, // person
    {L("person.crop.circle"), 0xe853}, // account_circle
    {L("person.badge.plus"), 0xe7fe}, // person_add
    {L("person.2.badge.plus"), 0xe7f0}, // group_add
    {L("person.crop.circle.badge.plus"), 0xe7fe}, // person_add
    {L("person.crop.circle.badge.minus"), 0xef66}, // person_remove
    {L("person.crop.circle.badge.xmark"), 0xe510}, // person_off
    {L("person.crop.circle.badge.checkmark"), 0xe174}, // how_to_reg
    {L("person.slash"), 0xe510}, // person_off
    {L("person.slash.fill"), 0xe510}, // person_off
    {L("person.2.slash"), 0xe510}, // person_off
    {L("flame.fill"), 0xef55}, // local_fire_department
    {L("clock.arrow.circlepath"), 0xe889}, // history
    {L("clock"), 0xe192}, // access_time
    {L("clock.fill"), 0xefd6}, // access_time_filled
    {L("trash"), 0xe92e}, // delete_outline
    {L("trash.fill"), 0xe872}, // delete
    {L("trash.circle.fill"), 0xe872}, // delete
    {L("trash.slash"), 0xe92b}, // delete_forever
    {L("gearshape"), 0xe8b8}, // settings
    {L("gearshape.fill"), 0xe8b8}, // settings
    {L("tray"), 0xe156}, // inbox
    {L("tray.fill"), 0xe156}, // inbox
    {L("tray.full.fill"), 0xe97f}, // all_inbox
    {L("tray.2.fill"), 0xe168}, // move_to_inbox
    {L("tray.slash"), 0xe156}, // inbox
    {L("star"), 0xe83a}, // star_border
    {L("star.fill"), 0xe838}, // star
    {L("checkmark"), 0xe5ca}, // check
    {L("checkmark.circle"), 0xe92d}, // check_circle_outline
    {L("checkmark.circle.fill"), 0xe86c}, // check_circle
    {L("checkmark.square.fill"), 0xe834}, // check_box
    {L("square"), 0xe835}, // check_box_outline_blank
    {L("checkmark.seal.fill"), 0xef76}, // verified
    {L("circle"), 0xe836}, // radio_button_unchecked
    {L("circle.fill"), 0xef4a}, // circle
    {L("xmark"), 0xe5cd}, // close
    {L("xmark.circle.fill"), 0xe5c9}, // cancel
    {L("plus"), 0xe145}, // add
    {L("plus.circle"), 0xe148}, // add_circle_outline
    {L("plus.circle.fill"), 0xe147}, // add_circle
    {L("plus.rectangle.on.rectangle"), 0xe02e}, // library_add
    {L("minus.circle.fill"), 0xe15c}, // remove_circle
    {L("chevron.right"), 0xe5cc}, // chevron_right
    {L("chevron.left"), 0xe5cb}, // chevron_left
    {L("chevron.down"), 0xe5cf}, // expand_more
    {L("chevron.up"), 0xe5ce}, // expand_less
    {L("chevron.up.chevron.down"), 0xe5d7}, // unfold_more
    {L("magnifyingglass"), 0xe8b6}, // search
    {L("text.magnifyingglass"), 0xf02f}, // manage_search
    {L("pencil"), 0xe3c9}, // edit
    {L("pencil.circle.fill"), 0xe3c9}, // edit
    {L("envelope.fill"), 0xe158}, // mail
    {L("lock.fill"), 0xe897}, // lock
    {L("key.fill"), 0xe0da}, // vpn_key
    {L("exclamationmark.triangle"), 0xe002}, // warning
    {L("exclamationmark.circle.fill"), 0xe000}, // error
    {L("exclamationmark.2"), 0xe645, 2}, // priority_high, twice
    {L("exclamationmark.3"), 0xe645, 3}, // priority_high, three times
    {L("info.circle"), 0xe88e}, // info
    {L("questionmark.circle"), 0xe8fd}, // help_outline
    {L("square.and.arrow.up"), 0xe6b8}, // ios_share
    {L("square.and.arrow.up.circle"), 0xe6b8}, // ios_share
    {L("arrow.up.right.square"), 0xe89e}, // open_in_new
    {L("arrow.uturn.backward"), 0xe166}, // undo
    {L("arrow.uturn.backward.circle"), 0xe166}, // undo
    {L("arrow.uturn.backward.circle.fill"), 0xe166}, // undo
    {L("arrow.up"), 0xe5d8}, // arrow_upward
    {L("arrow.down"), 0xe5db}, // arrow_downward
    {L("arrow.up.arrow.down"), 0xe8d5}, // swap_vert
    {L("arrow.up.arrow.down.circle"), 0xe8d5}, // swap_vert
    {L("arrow.up.circle.fill"), 0xf182}, // arrow_circle_up
    {L("arrow.down.circle"), 0xf181}, // arrow_circle_down
    {L("arrow.up.to.line.compact"), 0xe25a}, // vertical_align_top
    {L("arrow.down.to.line.compact"), 0xe258}, // vertical_align_bottom
    {L("line.3.horizontal"), 0xe5d2}, // menu
    {L("line.3.horizontal.decrease.circle"), 0xe152}, // filter_list
    {L("line.3.horizontal.decrease.circle.fill"), 0xe152}, // filter_list
    {L("ellipsis"), 0xe5d3}, // more_horiz
    {L("ellipsis.circle"), 0xe5d3}, // more_horiz
    {L("eye.slash"), 0xe8f5}, // visibility_off
    {L("eye.circle.fill"), 0xe8f4}, // visibility
    {L("wifi.slash"), 0xe648}, // wifi_off
    {L("repeat"), 0xe040}, // repeat
    {L("paperplane"), 0xe163}, // send
    {L("paintpalette"), 0xe40a}, // palette
    {L("lifepreserver"), 0xe0c6}, // live_help
    {L("flag.fill"), 0xe153}, // flag
    {L("flag"), 0xe153}, // flag
    {L("number"), 0xe9ef}, // tag
    {L("pin.fill"), 0xf10d}, // push_pin
    {L("tag.fill"), 0xe892}, // label
    {L("bolt.fill"), 0xea0b}, // bolt
    {L("trophy.fill"), 0xea23}, // emoji_events
    {L("chart.bar.fill"), 0xe26b}, // bar_chart
    {L("rectangle.3.group"), 0xe8f3}, // view_week
    {L("rectangle.3.group.fill"), 0xe8f3}, // view_week
    {L("rectangle.split.3x1"), 0xe8ec}, // view_column
    {L("rectangle.portrait.and.arrow.right"), 0xe9ba}, // logout
    {L("archivebox.fill"), 0xe149}, // archive
    {L("apple.logo"), 0xea80}, // apple
    {L("house.fill"), 0xe88a}, // home
    {L("briefcase.fill"), 0xe8f9}, // work
    {L("cart.fill"), 0xe8cc}, // shopping_cart
    {L("book.fill"), 0xea19}, // menu_book
    {L("books.vertical.fill"), 0xe02f}, // library_books
    {L("bookmark.fill"), 0xe866}, // bookmark
    {L("heart.fill"), 0xe87d}, // favorite
    {L("leaf.fill"), 0xea35}, // eco
    {L("lightbulb.fill"), 0xe0f0}, // lightbulb
    {L("graduationcap.fill"), 0xe80c}, // school
    {L("dumbbell.fill"), 0xeb43}, // fitness_center
    {L("figure.run"), 0xe566}, // directions_run
    {L("figure.walk"), 0xe536}, // directions_walk
    {L("figure.yoga"), 0xea78}, // self_improvement
    {L("car.fill"), 0xe531}, // directions_car
    {L("camera.fill"), 0xe412}, // photo_camera
    {L("music.note"), 0xe405}, // music_note
    {L("gamecontroller.fill"), 0xea28}, // sports_esports
    {L("gift.fill"), 0xe8f6}, // card_giftcard
    {L("globe.americas.fill"), 0xe80b}, // public
    {L("hammer.fill"), 0xea3c}, // construction
    {L("wrench.fill"), 0xe869}, // build
    {L("paintbrush.fill"), 0xe3ae}, // brush
    {L("pencil.and.ruler.fill"), 0xea3b}, // architecture
    {L("phone.fill"), 0xe0cd}, // phone
    {L("mic.fill"), 0xe029}, // mic
    {L("megaphone.fill"), 0xef49}, // campaign
    {L("map.fill"), 0xe55b}, // map
    {L("film.fill"), 0xe02c}, // movie
    {L("fork.knife"), 0xe56c}, // restaurant
    {L("cup.and.saucer.fill"), 0xe541}, // local_cafe
    {L("pills.fill"), 0xf033}, // medication
    {L("cross.case.fill"), 0xf109}, // medical_services
    {L("creditcard.fill"), 0xe870}, // credit_card
    {L("dollarsign.circle.fill"), 0xf041}, // paid
    {L("banknote.fill"), 0xef63}, // payments
    {L("building.2.fill"), 0xe0af}, // business
    {L("bubble.left.fill"), 0xe0ca}, // chat_bubble
    {L("brain.head.profile"), 0xea4a}, // psychology
    {L("bed.double.fill"), 0xefdf}, // bed
    {L("basket.fill"), 0xe8cb}, // shopping_basket
    {L("backpack.fill"), 0xf19c}, // backpack
    {L("box.truck.fill"), 0xe558}, // local_shipping
    {L("shippingbox.fill"), 0xe1a1}, // inventory_2
    {L("suitcase.fill"), 0xf235}, // luggage
    {L("tent.fill"), 0xe589}, // cabin
    {L("tshirt.fill"), 0xf19e}, // checkroom
    {L("pawprint.fill"), 0xe91d}, // pets
    {L("party.popper.fill"), 0xea65}, // celebration
    {L("drop.fill"), 0xe798}, // water_drop
};

} // namespace

std::span<const SymbolGlyph> symbolGlyphs()
{
    return kGlyphs;
}

namespace {

// The table's entries ordered by name, the first of equal names first, so a
// lookup is a binary search: bars and rows look up their symbols whenever
// they are drawn or coloured, hundreds of times as a screen opens.
const std::vector<const SymbolGlyph*>& byName()
{
    static const std::vector<const SymbolGlyph*> sorted = [] {
        std::vector<const SymbolGlyph*> out;
        for (const SymbolGlyph& entry : kGlyphs)
            out.push_back(&entry);
        std::stable_sort(out.begin(), out.end(), [](const SymbolGlyph* a, const SymbolGlyph* b) {
            return QAnyStringView::compare(a->symbol, b->symbol) < 0;
        });
        return out;
    }();
    return sorted;
}

} // namespace

const SymbolGlyph* findSymbolGlyph(QAnyStringView symbolName)
{
    const auto& sorted = byName();
    const auto it = std::lower_bound(
        sorted.begin(), sorted.end(), symbolName,
        [](const SymbolGlyph* entry, QAnyStringView name) { return QAnyStringView::compare(entry->symbol, name) < 0; });
    if (it == sorted.end() || QAnyStringView::compare((*it)->symbol, symbolName) != 0)
        return nullptr;
    return *it;
}

std::optional<char16_t> glyphForSymbol(QAnyStringView symbolName)
{
    const SymbolGlyph* entry = findSymbolGlyph(symbolName);
    return entry ? std::optional(entry->glyph) : std::nullopt;
}

int glyphRepeat(QAnyStringView symbolName)
{
    const SymbolGlyph* entry = findSymbolGlyph(symbolName);
    return entry ? entry->repeat : 1;
}

} // namespace mk
