-- Tavren catalog tables, Microsoft SQL Server (2016 or later). Batches are
-- separated by GO lines. Texts are nvarchar so that Chinese captions survive
-- any database collation.
-- Column names are the ones the client reads and writes; they are spelled as
-- the client spells them (control_heigh, contact_filed, fetchdaset, print_name
-- in sys_menuitem but printname in sys_detailform).

CREATE TABLE dbo.i_user (
  loginname   nvarchar(20) NOT NULL CONSTRAINT pk_i_user PRIMARY KEY,
  password    nvarchar(100) NULL,
  username    nvarchar(40) NULL,
  group_id    nvarchar(20) NULL,
  -- Optional: a disabled user cannot log in; must_change sends him to 修改密碼 first.
  disabled    bit NOT NULL CONSTRAINT df_i_user_disabled DEFAULT 0,
  must_change bit NOT NULL CONSTRAINT df_i_user_must_change DEFAULT 0
)
GO

-- Optional: the names of the groups that i_user and sys_grouppo key by group_id.
CREATE TABLE dbo.sys_group (
  group_id    nvarchar(20) NOT NULL CONSTRAINT pk_sys_group PRIMARY KEY,
  group_name  nvarchar(50) NULL
)
GO

-- No key: two rows for one group and entry are allowed and mean "no rights on the form".
CREATE TABLE dbo.sys_grouppo (
  group_id    nvarchar(20) NOT NULL,
  menu_name   nvarchar(50) NOT NULL,
  newaddop    bit NOT NULL CONSTRAINT df_sys_grouppo_newaddop DEFAULT 0,
  editop      bit NOT NULL CONSTRAINT df_sys_grouppo_editop DEFAULT 0,
  delop       bit NOT NULL CONSTRAINT df_sys_grouppo_delop DEFAULT 0,
  browerop    bit NOT NULL CONSTRAINT df_sys_grouppo_browerop DEFAULT 0,
  printop     bit NOT NULL CONSTRAINT df_sys_grouppo_printop DEFAULT 0,
  auditing    bit NOT NULL CONSTRAINT df_sys_grouppo_auditing DEFAULT 0
)
GO
CREATE INDEX ix_sys_grouppo_group ON dbo.sys_grouppo (group_id, menu_name)
GO

CREATE TABLE dbo.sys_menuitem (
  menu_name    nvarchar(50) NOT NULL CONSTRAINT pk_sys_menuitem PRIMARY KEY NONCLUSTERED,
  parent_menu  nvarchar(50) NOT NULL CONSTRAINT df_sys_menuitem_parent DEFAULT N'main',
  tag          int NOT NULL CONSTRAINT df_sys_menuitem_tag DEFAULT 0,
  menu_caption nvarchar(50) NULL,
  menu_hint    nvarchar(200) NULL,
  form_type    nvarchar(30) NULL,
  form_dataset nvarchar(100) NULL,
  form_name    nvarchar(50) NULL,
  print_name   nvarchar(50) NULL
)
GO
CREATE INDEX ix_sys_menuitem_parent ON dbo.sys_menuitem (parent_menu, tag)
GO

-- One row per control of a saved layout; two workstations saving the same
-- form at once must not create the same control twice.
-- A column name may have 128 characters; a generated control name joins a
-- letter, the entry name (50), a container suffix and the column name.
CREATE TABLE dbo.sys_formcontrol (
  formcaption   nvarchar(50) NOT NULL,
  control_name  nvarchar(200) NOT NULL,
  parent        nvarchar(100) NULL,
  class_name    nvarchar(20) NULL,
  datafield     nvarchar(128) NULL,
  datasource    nvarchar(100) NULL,
  control_top   int NULL,
  control_left  int NULL,
  control_width int NULL,
  control_heigh int NULL,
  controlcolor  int NULL,
  font_size     int NULL,
  tag           int NULL,
  CONSTRAINT uq_sys_formcontrol UNIQUE NONCLUSTERED (formcaption, control_name)
)
GO

-- ecaption must stay the first column: new names are appended into it by position.
CREATE TABLE dbo.sys_langle (
  ecaption    nvarchar(128) NULL,
  procaption  nvarchar(100) NULL
)
GO
CREATE INDEX ix_sys_langle_ecaption ON dbo.sys_langle (ecaption)
GO

-- page_id keeps the order the pages were added: the client reads a form's pages
-- in that order, and a page's saved layout is filed under its position.
CREATE TABLE dbo.sys_detailform (
  menu_name       nvarchar(50) NOT NULL,
  tabsheetcaption nvarchar(50) NULL,
  detaildataset   nvarchar(4000) NULL,
  contact_filed   nvarchar(200) NULL,
  fetchdaset      nvarchar(4000) NULL,
  scrollboxname   nvarchar(100) NULL,
  printname       nvarchar(50) NULL,
  page_id         int IDENTITY(1,1) NOT NULL CONSTRAINT pk_sys_detailform PRIMARY KEY
)
GO

-- Optional: numbering series. A new row of the entry whose field_name is left
-- empty gets the next number of pattern ("SO{yyyy}{MM}{seq:4}") when it is saved;
-- period is the period key last numbered in, next_seq the number after the last
-- one given. date_field names the row's date that decides the period (empty: the
-- day of the save).
CREATE TABLE dbo.sys_numbering (
  menu_name   nvarchar(50) NOT NULL,
  field_name  nvarchar(128) NOT NULL,
  pattern     nvarchar(100) NOT NULL,
  date_field  nvarchar(128) NULL,
  period      nvarchar(8) NULL,
  next_seq    bigint NOT NULL CONSTRAINT df_sys_numbering_next_seq DEFAULT 1,
  CONSTRAINT pk_sys_numbering PRIMARY KEY (menu_name, field_name)
)
GO

-- Optional: default values of new rows. page is empty for the entry's own table
-- and the detail page's caption (sys_detailform.tabsheetcaption) for its lines;
-- default_value is {today}, {now}, {login}, {master.FIELD} or a constant.
CREATE TABLE dbo.sys_default (
  menu_name     nvarchar(50) NOT NULL,
  page          nvarchar(50) NOT NULL CONSTRAINT df_sys_default_page DEFAULT N'',
  field_name    nvarchar(128) NOT NULL,
  default_value nvarchar(200) NULL,
  CONSTRAINT pk_sys_default PRIMARY KEY (menu_name, page, field_name)
)
GO

-- Optional: computed fields. field_name of the entry's own table (page empty)
-- or of the lines of the detail page captioned page is computed by expression:
-- numbers, fields, + - * /, parentheses, round(x, n), if(a > b, x, y) and, for
-- the header, sum(page.field) over its lines ("qty * price", "sum(訂單明細.amount)").
CREATE TABLE dbo.sys_formula (
  menu_name   nvarchar(50) NOT NULL,
  page        nvarchar(50) NOT NULL CONSTRAINT df_sys_formula_page DEFAULT N'',
  field_name  nvarchar(128) NOT NULL,
  expression  nvarchar(400) NOT NULL,
  CONSTRAINT pk_sys_formula PRIMARY KEY (menu_name, page, field_name)
)
GO

-- Optional: look-ups. When key_field of the entry's own table (page empty) or
-- of the lines of the detail page captioned page is typed, the row of
-- source_table whose source_key equals it fills the fields named in
-- fill_fields, "target=source;target=source" ("prod_name=prod_name;unit=unit").
CREATE TABLE dbo.sys_lookup (
  menu_name    nvarchar(50) NOT NULL,
  page         nvarchar(50) NOT NULL CONSTRAINT df_sys_lookup_page DEFAULT N'',
  key_field    nvarchar(128) NOT NULL,
  source_table nvarchar(128) NOT NULL,
  source_key   nvarchar(128) NOT NULL,
  fill_fields  nvarchar(400) NOT NULL,
  CONSTRAINT pk_sys_lookup PRIMARY KEY (menu_name, page, key_field)
)
GO

-- Company data that report templates print in their headers.
CREATE TABLE dbo.sys_data (
  company_name    nvarchar(60) NULL,
  company_address nvarchar(120) NULL,
  company_phone   nvarchar(30) NULL,
  company_fax     nvarchar(30) NULL,
  tax_no          nvarchar(20) NULL,
  report_footer   nvarchar(200) NULL
)
GO
