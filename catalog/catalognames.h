#pragma once

#include "dataset/approvalrule.h"

#include <QLatin1StringView>

/// Names of the catalog tables and their columns, spelled as the catalog has
/// them (including the odd ones: control_heigh, contact_filed, fetchdaset,
/// sys_langle, browerop), the form types and commands a menu entry names, and
/// the names the main window keeps for itself. Field lookups by name and the
/// dispatcher's comparisons use these constants, so a misspelt name fails at
/// compile time instead of at a user's desk; the rules over them (what is an
/// identifier, a form type, a command, a reserved name) are CatalogRules.
///
/// The statements themselves are written out whole, each in the one catalog
/// class that owns its table (UsersCatalog, RightsCatalog, MenuCatalog, ...),
/// so that they read as the server receives them; the catalog tests run every
/// one of them against a freshly created catalog on each database, which is
/// what catches a misspelling inside a statement.
namespace Catalog {

// i_user: one row per user.
inline constexpr QLatin1StringView i_user{"i_user"};
namespace IUser {
inline constexpr QLatin1StringView loginname{"loginname"};
inline constexpr QLatin1StringView password{"password"};
inline constexpr QLatin1StringView username{"username"};
inline constexpr QLatin1StringView group_id{"group_id"};
/// Optional (tavren-admin init and upgrade add them): a disabled user cannot
/// log in; a user who must change his password is led to 修改密碼 first.
/// A catalog without them behaves as if both were false.
inline constexpr QLatin1StringView disabled{"disabled"};
inline constexpr QLatin1StringView must_change{"must_change"};
} // namespace IUser

// sys_group: optional names of the groups that i_user and sys_grouppo key by group_id.
inline constexpr QLatin1StringView sys_group{"sys_group"};
namespace SysGroup {
inline constexpr QLatin1StringView group_id{"group_id"};
inline constexpr QLatin1StringView group_name{"group_name"};
} // namespace SysGroup

// sys_grouppo: rights of one group on one menu entry.
inline constexpr QLatin1StringView sys_grouppo{"sys_grouppo"};
namespace SysGrouppo {
inline constexpr QLatin1StringView group_id{"group_id"};
inline constexpr QLatin1StringView menu_name{"menu_name"};
inline constexpr QLatin1StringView newaddop{"newaddop"};
inline constexpr QLatin1StringView editop{"editop"};
inline constexpr QLatin1StringView delop{"delop"};
inline constexpr QLatin1StringView browerop{"browerop"};
inline constexpr QLatin1StringView printop{"printop"};
inline constexpr QLatin1StringView auditing{"auditing"};
} // namespace SysGrouppo

// sys_menuitem: one row per menu entry.
inline constexpr QLatin1StringView sys_menuitem{"sys_menuitem"};
namespace SysMenuitem {
inline constexpr QLatin1StringView menu_name{"menu_name"};
inline constexpr QLatin1StringView parent_menu{"parent_menu"};
inline constexpr QLatin1StringView tag{"tag"};
inline constexpr QLatin1StringView menu_caption{"menu_caption"};
inline constexpr QLatin1StringView menu_hint{"menu_hint"};
inline constexpr QLatin1StringView form_type{"form_type"};
inline constexpr QLatin1StringView form_dataset{"form_dataset"};
inline constexpr QLatin1StringView form_name{"form_name"};
inline constexpr QLatin1StringView print_name{"print_name"};
/// parent_menu of a top-level entry.
inline constexpr QLatin1StringView topLevelParent{"main"};
} // namespace SysMenuitem

// sys_formcontrol: one row per control of a saved layout.
inline constexpr QLatin1StringView sys_formcontrol{"sys_formcontrol"};
namespace SysFormcontrol {
inline constexpr QLatin1StringView formcaption{"formcaption"};
inline constexpr QLatin1StringView control_name{"control_name"};
inline constexpr QLatin1StringView parent{"parent"};
inline constexpr QLatin1StringView class_name{"class_name"};
inline constexpr QLatin1StringView datafield{"datafield"};
inline constexpr QLatin1StringView datasource{"datasource"};
inline constexpr QLatin1StringView control_top{"control_top"};
inline constexpr QLatin1StringView control_left{"control_left"};
inline constexpr QLatin1StringView control_width{"control_width"};
inline constexpr QLatin1StringView control_heigh{"control_heigh"};
inline constexpr QLatin1StringView controlcolor{"controlcolor"};
inline constexpr QLatin1StringView font_size{"font_size"};
inline constexpr QLatin1StringView tag{"tag"};
} // namespace SysFormcontrol

// sys_langle: the caption dictionary (ecaption must be the first column).
inline constexpr QLatin1StringView sys_langle{"sys_langle"};
namespace SysLangle {
inline constexpr QLatin1StringView ecaption{"ecaption"};
inline constexpr QLatin1StringView procaption{"procaption"};
} // namespace SysLangle

// sys_detailform: one row per detail page of a master-detail form.
inline constexpr QLatin1StringView sys_detailform{"sys_detailform"};
namespace SysDetailform {
inline constexpr QLatin1StringView menu_name{"menu_name"};
inline constexpr QLatin1StringView tabsheetcaption{"tabsheetcaption"};
inline constexpr QLatin1StringView detaildataset{"detaildataset"};
inline constexpr QLatin1StringView contact_filed{"contact_filed"};
inline constexpr QLatin1StringView fetchdaset{"fetchdaset"};
inline constexpr QLatin1StringView scrollboxname{"scrollboxname"};
inline constexpr QLatin1StringView printname{"printname"};
} // namespace SysDetailform

// sys_numbering: optional numbering series, one per numbered field of an entry.
inline constexpr QLatin1StringView sys_numbering{"sys_numbering"};
namespace SysNumbering {
inline constexpr QLatin1StringView menu_name{"menu_name"};
inline constexpr QLatin1StringView field_name{"field_name"};
inline constexpr QLatin1StringView pattern{"pattern"};
inline constexpr QLatin1StringView date_field{"date_field"};
inline constexpr QLatin1StringView period{"period"};
inline constexpr QLatin1StringView next_seq{"next_seq"};
} // namespace SysNumbering

// sys_default: optional default values of new rows. page is empty for the
// entry's own table (a single-table entry, a document's header) and the page
// caption (sys_detailform.tabsheetcaption) for a document's lines.
inline constexpr QLatin1StringView sys_default{"sys_default"};
namespace SysDefault {
inline constexpr QLatin1StringView menu_name{"menu_name"};
inline constexpr QLatin1StringView page{"page"};
inline constexpr QLatin1StringView field_name{"field_name"};
inline constexpr QLatin1StringView default_value{"default_value"};
} // namespace SysDefault

// sys_formula: optional computed fields. page is empty for the entry's own
// table and the page caption (sys_detailform.tabsheetcaption) for a
// document's lines; expression is a Formula text.
inline constexpr QLatin1StringView sys_formula{"sys_formula"};
namespace SysFormula {
inline constexpr QLatin1StringView menu_name{"menu_name"};
inline constexpr QLatin1StringView page{"page"};
inline constexpr QLatin1StringView field_name{"field_name"};
inline constexpr QLatin1StringView expression{"expression"};
} // namespace SysFormula

// sys_lookup: optional look-ups. When key_field of the entry's own table (page
// empty) or of a page's lines is set, the row of source_table whose
// source_key equals it fills the fields of fill_fields ("target=source;...").
inline constexpr QLatin1StringView sys_lookup{"sys_lookup"};
namespace SysLookup {
inline constexpr QLatin1StringView menu_name{"menu_name"};
inline constexpr QLatin1StringView page{"page"};
inline constexpr QLatin1StringView key_field{"key_field"};
inline constexpr QLatin1StringView source_table{"source_table"};
inline constexpr QLatin1StringView source_key{"source_key"};
inline constexpr QLatin1StringView fill_fields{"fill_fields"};
} // namespace SysLookup

// sys_data: exposed whole to report templates.
inline constexpr QLatin1StringView sys_data{"sys_data"};

// Conventions of business tables.
namespace Business {
inline constexpr QLatin1StringView sysuser{"sysuser"};
inline constexpr QLatin1StringView sysdate{"sysdate"};
/// Approval column of a master table (exact case when looked up by name).
/// The data layer guards the column's writes and cannot look up here, so the
/// name is its constant, not a second spelling.
inline constexpr QLatin1StringView Auditing = ApprovalRule::columnName;
/// Owner prefix put before a dataset name from the catalog.
inline constexpr QLatin1StringView ownerPrefix{"dbo."};
} // namespace Business

/// Form types of sys_menuitem.form_type, compared exactly.
namespace FormType {
inline constexpr QLatin1StringView single{"Tf_single"};
inline constexpr QLatin1StringView masterdetail{"Tf_masterdetail"};
inline constexpr QLatin1StringView queryform{"Tf_queryform"};
inline constexpr QLatin1StringView about{"Tf_about"};
/// A document entry's approved documents, read-only; its form_dataset names
/// the document entry (a Tf_masterdetail entry's menu_name), not a table.
inline constexpr QLatin1StringView approvedview{"Tf_approvedview"};
} // namespace FormType

/// Entry names that are commands rather than forms.
namespace Command {
inline constexpr QLatin1StringView changepassword{"changepassword"};
inline constexpr QLatin1StringView locksystem{"locksystem"};
inline constexpr QLatin1StringView close{"close"};
inline constexpr QLatin1StringView closeall{"closeall"};
inline constexpr QLatin1StringView exit{"exit"};
/// The administrator's commands: keeping the users and their rights, backing
/// up the database. Whoever may use "users" can change everybody's rights, so
/// tavren-admin never lets the last enabled user holding it lose it.
inline constexpr QLatin1StringView users{"users"};
inline constexpr QLatin1StringView backup{"backup"};
} // namespace Command

/// Names of the main window's own parts. Menu entries become items of the
/// window under their names, so an entry cannot be called like one of these
/// (compared without regard to case).
namespace WindowPart {
inline constexpr QLatin1StringView statusBar{"StatusBar1"};
inline constexpr QLatin1StringView mainMenu{"MainMenu1"};
inline constexpr QLatin1StringView imageList{"ImageList1"};
inline constexpr QLatin1StringView image{"Image1"};
inline constexpr QLatin1StringView popupMenu{"PopupMenu1"};
inline constexpr QLatin1StringView designItem{"N1"};
inline constexpr QLatin1StringView resizeItem{"N2"};
inline constexpr QLatin1StringView saveLayoutItem{"N3"};
} // namespace WindowPart

} // namespace Catalog
