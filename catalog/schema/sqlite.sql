-- Tavren catalog tables, SQLite.
-- Column names are the ones the client reads and writes; they are spelled as
-- the client spells them (control_heigh, contact_filed, fetchdaset, print_name
-- in sys_menuitem but printname in sys_detailform).

CREATE TABLE i_user (
  loginname   varchar(20) NOT NULL PRIMARY KEY,
  password    varchar(100),
  username    varchar(40),
  group_id    varchar(20),
  -- Optional: a disabled user cannot log in; must_change sends him to 修改密碼 first.
  disabled    boolean NOT NULL DEFAULT 0,
  must_change boolean NOT NULL DEFAULT 0
);

-- Optional: the names of the groups that i_user and sys_grouppo key by group_id.
CREATE TABLE sys_group (
  group_id    varchar(20) NOT NULL PRIMARY KEY,
  group_name  varchar(50)
);

-- No key: two rows for one group and entry are allowed and mean "no rights on the form".
CREATE TABLE sys_grouppo (
  group_id    varchar(20) NOT NULL,
  menu_name   varchar(50) NOT NULL,
  newaddop    boolean NOT NULL DEFAULT 0,
  editop      boolean NOT NULL DEFAULT 0,
  delop       boolean NOT NULL DEFAULT 0,
  browerop    boolean NOT NULL DEFAULT 0,
  printop     boolean NOT NULL DEFAULT 0,
  auditing    boolean NOT NULL DEFAULT 0
);
CREATE INDEX ix_sys_grouppo_group ON sys_grouppo (group_id, menu_name);

CREATE TABLE sys_menuitem (
  menu_name    varchar(50) NOT NULL PRIMARY KEY,
  parent_menu  varchar(50) NOT NULL DEFAULT 'main',
  tag          integer NOT NULL DEFAULT 0,
  menu_caption varchar(50),
  menu_hint    varchar(200),
  form_type    varchar(30),
  form_dataset varchar(100),
  form_name    varchar(50),
  print_name   varchar(50)
);
CREATE INDEX ix_sys_menuitem_parent ON sys_menuitem (parent_menu, tag);

-- One row per control of a saved layout; two workstations saving the same
-- form at once must not create the same control twice.
-- A column name may have 128 characters; a generated control name joins a
-- letter, the entry name (50), a container suffix and the column name.
CREATE TABLE sys_formcontrol (
  formcaption   varchar(50) NOT NULL,
  control_name  varchar(200) NOT NULL,
  parent        varchar(100),
  class_name    varchar(20),
  datafield     varchar(128),
  datasource    varchar(100),
  control_top   integer,
  control_left  integer,
  control_width integer,
  control_heigh integer,
  controlcolor  integer,
  font_size     integer,
  tag           integer,
  CONSTRAINT uq_sys_formcontrol UNIQUE (formcaption, control_name)
);

-- ecaption must stay the first column: new names are appended into it by position.
CREATE TABLE sys_langle (
  ecaption    varchar(128),
  procaption  varchar(100)
);
CREATE INDEX ix_sys_langle_ecaption ON sys_langle (ecaption);

-- page_id keeps the order the pages were added: the client reads a form's pages
-- in that order, and a page's saved layout is filed under its position.
CREATE TABLE sys_detailform (
  menu_name       varchar(50) NOT NULL,
  tabsheetcaption varchar(50),
  detaildataset   text,
  contact_filed   varchar(200),
  fetchdaset      text,
  scrollboxname   varchar(100),
  printname       varchar(50),
  page_id         INTEGER PRIMARY KEY AUTOINCREMENT
);
CREATE INDEX ix_sys_detailform_menu ON sys_detailform (menu_name);

-- Optional: numbering series. A new row of the entry whose field_name is left
-- empty gets the next number of pattern ("SO{yyyy}{MM}{seq:4}") when it is saved;
-- period is the period key last numbered in, next_seq the number after the last
-- one given. date_field names the row's date that decides the period (empty: the
-- day of the save).
CREATE TABLE sys_numbering (
  menu_name   varchar(50) NOT NULL,
  field_name  varchar(128) NOT NULL,
  pattern     varchar(100) NOT NULL,
  date_field  varchar(128),
  period      varchar(8),
  next_seq    bigint NOT NULL DEFAULT 1,
  CONSTRAINT pk_sys_numbering PRIMARY KEY (menu_name, field_name)
);

-- Optional: default values of new rows. page is empty for the entry's own table
-- and the detail page's caption (sys_detailform.tabsheetcaption) for its lines;
-- default_value is {today}, {now}, {login}, {master.FIELD} or a constant.
CREATE TABLE sys_default (
  menu_name     varchar(50) NOT NULL,
  page          varchar(50) NOT NULL DEFAULT '',
  field_name    varchar(128) NOT NULL,
  default_value varchar(200),
  CONSTRAINT pk_sys_default PRIMARY KEY (menu_name, page, field_name)
);

-- Optional: computed fields. field_name of the entry's own table (page empty)
-- or of the lines of the detail page captioned page is computed by expression:
-- numbers, fields, + - * /, parentheses, round(x, n), if(a > b, x, y) and, for
-- the header, sum(page.field) over its lines ("qty * price", "sum(訂單明細.amount)").
CREATE TABLE sys_formula (
  menu_name   varchar(50) NOT NULL,
  page        varchar(50) NOT NULL DEFAULT '',
  field_name  varchar(128) NOT NULL,
  expression  varchar(400) NOT NULL,
  CONSTRAINT pk_sys_formula PRIMARY KEY (menu_name, page, field_name)
);

-- Optional: look-ups. When key_field of the entry's own table (page empty) or
-- of the lines of the detail page captioned page is typed, the row of
-- source_table whose source_key equals it fills the fields named in
-- fill_fields, "target=source;target=source" ("prod_name=prod_name;unit=unit").
CREATE TABLE sys_lookup (
  menu_name    varchar(50) NOT NULL,
  page         varchar(50) NOT NULL DEFAULT '',
  key_field    varchar(128) NOT NULL,
  source_table varchar(128) NOT NULL,
  source_key   varchar(128) NOT NULL,
  fill_fields  varchar(400) NOT NULL,
  CONSTRAINT pk_sys_lookup PRIMARY KEY (menu_name, page, key_field)
);

-- Company data that report templates print in their headers.
CREATE TABLE sys_data (
  company_name    varchar(60),
  company_address varchar(120),
  company_phone   varchar(30),
  company_fax     varchar(30),
  tax_no          varchar(20),
  report_footer   varchar(200)
);

-- SQLite has no stored procedures: a query entry's procedure is a row here.
-- proc_name is what sys_menuitem.form_dataset names; param_list declares the
-- parameters as SQL Server does ("@keyword nvarchar(40), @minqty int,
-- @onlyactive bit"), in call order; select_text is one SELECT that uses them as
-- ":keyword", ":minqty", ":onlyactive". A parameter "@RETURN_VALUE int" may be
-- declared as the return value (0 once the SELECT ran).
CREATE TABLE sys_procedure (
  proc_name   varchar(128) NOT NULL PRIMARY KEY,
  param_list  varchar(1000),
  select_text text NOT NULL
);
