-- Tavren catalog tables, PostgreSQL. Everything lives in schema dbo, which the
-- client puts first on its search path, so unqualified names find it.
-- Column names are the ones the client reads and writes; they are spelled as
-- the client spells them (control_heigh, contact_filed, fetchdaset, print_name
-- in sys_menuitem but printname in sys_detailform).

CREATE SCHEMA IF NOT EXISTS dbo;

-- Rights and approval flags are booleans, but the client's statements compare
-- them with 1 ("newaddop=1", "auditing<>1") as SQL Server allows. PostgreSQL has
-- no boolean-integer comparison, so the catalog brings one.
CREATE OR REPLACE FUNCTION dbo.tavren_bool_eq_int(boolean, integer) RETURNS boolean
  LANGUAGE sql IMMUTABLE AS 'SELECT $1 = ($2 <> 0)';
CREATE OR REPLACE FUNCTION dbo.tavren_bool_ne_int(boolean, integer) RETURNS boolean
  LANGUAGE sql IMMUTABLE AS 'SELECT $1 <> ($2 <> 0)';
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                 WHERE n.nspname = 'dbo' AND o.oprname = '='
                   AND o.oprleft = 'boolean'::regtype AND o.oprright = 'integer'::regtype) THEN
    CREATE OPERATOR dbo.= (LEFTARG = boolean, RIGHTARG = integer, FUNCTION = dbo.tavren_bool_eq_int);
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                 WHERE n.nspname = 'dbo' AND o.oprname = '<>'
                   AND o.oprleft = 'boolean'::regtype AND o.oprright = 'integer'::regtype) THEN
    CREATE OPERATOR dbo.<> (LEFTARG = boolean, RIGHTARG = integer, FUNCTION = dbo.tavren_bool_ne_int);
  END IF;
END
$$;

CREATE TABLE dbo.i_user (
  loginname   varchar(20) NOT NULL PRIMARY KEY,
  password    varchar(100),
  username    varchar(40),
  group_id    varchar(20),
  -- Optional: a disabled user cannot log in; must_change sends him to 修改密碼 first.
  disabled    boolean NOT NULL DEFAULT false,
  must_change boolean NOT NULL DEFAULT false
);

-- Optional: the names of the groups that i_user and sys_grouppo key by group_id.
CREATE TABLE dbo.sys_group (
  group_id    varchar(20) NOT NULL PRIMARY KEY,
  group_name  varchar(50)
);

-- No key: two rows for one group and entry are allowed and mean "no rights on the form".
CREATE TABLE dbo.sys_grouppo (
  group_id    varchar(20) NOT NULL,
  menu_name   varchar(50) NOT NULL,
  newaddop    boolean NOT NULL DEFAULT false,
  editop      boolean NOT NULL DEFAULT false,
  delop       boolean NOT NULL DEFAULT false,
  browerop    boolean NOT NULL DEFAULT false,
  printop     boolean NOT NULL DEFAULT false,
  auditing    boolean NOT NULL DEFAULT false
);
CREATE INDEX ix_sys_grouppo_group ON dbo.sys_grouppo (group_id, menu_name);

CREATE TABLE dbo.sys_menuitem (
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
CREATE INDEX ix_sys_menuitem_parent ON dbo.sys_menuitem (parent_menu, tag);

-- One row per control of a saved layout; two workstations saving the same
-- form at once must not create the same control twice.
-- A column name may have 128 characters; a generated control name joins a
-- letter, the entry name (50), a container suffix and the column name.
CREATE TABLE dbo.sys_formcontrol (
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
CREATE TABLE dbo.sys_langle (
  ecaption    varchar(128),
  procaption  varchar(100)
);
CREATE INDEX ix_sys_langle_ecaption ON dbo.sys_langle (ecaption);

-- page_id keeps the order the pages were added: the client reads a form's pages
-- in that order, and a page's saved layout is filed under its position.
CREATE TABLE dbo.sys_detailform (
  menu_name       varchar(50) NOT NULL,
  tabsheetcaption varchar(50),
  detaildataset   text,
  contact_filed   varchar(200),
  fetchdaset      text,
  scrollboxname   varchar(100),
  printname       varchar(50),
  page_id         serial NOT NULL PRIMARY KEY
);
CREATE INDEX ix_sys_detailform_menu ON dbo.sys_detailform (menu_name);

-- Optional: numbering series. A new row of the entry whose field_name is left
-- empty gets the next number of pattern ("SO{yyyy}{MM}{seq:4}") when it is saved;
-- period is the period key last numbered in, next_seq the number after the last
-- one given. date_field names the row's date that decides the period (empty: the
-- day of the save).
CREATE TABLE dbo.sys_numbering (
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
CREATE TABLE dbo.sys_default (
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
CREATE TABLE dbo.sys_formula (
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
CREATE TABLE dbo.sys_lookup (
  menu_name    varchar(50) NOT NULL,
  page         varchar(50) NOT NULL DEFAULT '',
  key_field    varchar(128) NOT NULL,
  source_table varchar(128) NOT NULL,
  source_key   varchar(128) NOT NULL,
  fill_fields  varchar(400) NOT NULL,
  CONSTRAINT pk_sys_lookup PRIMARY KEY (menu_name, page, key_field)
);

-- Company data that report templates print in their headers.
CREATE TABLE dbo.sys_data (
  company_name    varchar(60),
  company_address varchar(120),
  company_phone   varchar(30),
  company_fax     varchar(30),
  tax_no          varchar(20),
  report_footer   varchar(200)
);
