-- Business tables of the demo trading company, SQLite.
-- Every maintained table carries sysuser/sysdate; the document masters carry
-- "Auditing". A sales order refers to its customer and a sales order line to
-- its order (the connection turns foreign keys on), so neither can be removed
-- while in use; the other detail tables have no foreign key to their master.
-- SQLite has no stored procedures: the two query entries run the SELECTs kept
-- in sys_procedure at the end of this script, which answer like the procedures
-- of the other databases.

CREATE TABLE customer (
  cust_no      varchar(10) NOT NULL PRIMARY KEY,
  cust_name    varchar(60) NOT NULL,
  contact      varchar(20),
  phone        varchar(20),
  city         varchar(20),
  address      varchar(120),
  credit_limit decimal(12,2) NOT NULL DEFAULT 0,
  vip          boolean NOT NULL DEFAULT 0,
  remark       varchar(200),
  sysuser      varchar(20),
  sysdate      datetime
);

CREATE TABLE supplier (
  supp_no      varchar(10) NOT NULL PRIMARY KEY,
  supp_name    varchar(60) NOT NULL,
  contact      varchar(20),
  phone        varchar(20),
  city         varchar(20),
  address      varchar(120),
  payment_days integer NOT NULL DEFAULT 30,
  sysuser      varchar(20),
  sysdate      datetime
);

CREATE TABLE product (
  prod_no      varchar(12) NOT NULL PRIMARY KEY,
  prod_name    varchar(60) NOT NULL,
  spec         varchar(40),
  unit         varchar(10),
  price        decimal(12,2) NOT NULL DEFAULT 0,
  cost         decimal(12,2) NOT NULL DEFAULT 0,
  stock_qty    integer NOT NULL DEFAULT 0,
  safety_qty   integer NOT NULL DEFAULT 0,
  supp_no      varchar(10),
  discontinued boolean NOT NULL DEFAULT 0,
  sysuser      varchar(20),
  sysdate      datetime
);

CREATE TABLE pay_method (
  pay_method   varchar(20) NOT NULL PRIMARY KEY,
  description  varchar(60),
  sysuser      varchar(20),
  sysdate      datetime
);

CREATE TABLE sales_order (
  order_no     varchar(12) NOT NULL PRIMARY KEY,
  order_date   date,
  cust_no      varchar(10) CONSTRAINT fk_sales_order_customer REFERENCES customer (cust_no),
  cust_name    varchar(60),
  salesman     varchar(20),
  total_amount decimal(12,2) NOT NULL DEFAULT 0,
  remark       varchar(200),
  "Auditing"   boolean NOT NULL DEFAULT 0,
  sysuser      varchar(20),
  sysdate      datetime
);

CREATE TABLE sales_order_line (
  line_id      integer PRIMARY KEY,
  order_no     varchar(12) NOT NULL CONSTRAINT fk_sales_order_line_order REFERENCES sales_order (order_no),
  prod_no      varchar(12),
  prod_name    varchar(60),
  unit         varchar(10),
  qty          integer NOT NULL DEFAULT 0,
  price        decimal(12,2) NOT NULL DEFAULT 0,
  amount       decimal(12,2) NOT NULL DEFAULT 0,
  sysuser      varchar(20),
  sysdate      datetime
);
CREATE INDEX ix_sales_order_line_order ON sales_order_line (order_no);

CREATE TABLE sales_payment (
  pay_id       integer PRIMARY KEY,
  order_no     varchar(12) NOT NULL,
  pay_date     date,
  pay_method   varchar(20),
  amount       decimal(12,2) NOT NULL DEFAULT 0,
  note         varchar(100),
  sysuser      varchar(20),
  sysdate      datetime
);
CREATE INDEX ix_sales_payment_order ON sales_payment (order_no);

CREATE TABLE purchase_order (
  po_no        varchar(12) NOT NULL PRIMARY KEY,
  po_date      date,
  supp_no      varchar(10),
  buyer        varchar(20),
  total_amount decimal(12,2) NOT NULL DEFAULT 0,
  remark       varchar(200),
  "Auditing"   boolean NOT NULL DEFAULT 0,
  sysuser      varchar(20),
  sysdate      datetime
);

CREATE TABLE purchase_order_line (
  line_id      integer PRIMARY KEY,
  po_no        varchar(12) NOT NULL,
  prod_no      varchar(12),
  prod_name    varchar(60),
  unit         varchar(10),
  qty          integer NOT NULL DEFAULT 0,
  cost         decimal(12,2) NOT NULL DEFAULT 0,
  amount       decimal(12,2) NOT NULL DEFAULT 0,
  sysuser      varchar(20),
  sysdate      datetime
);
CREATE INDEX ix_purchase_order_line_po ON purchase_order_line (po_no);

-- 庫存查詢: products whose number or name contains keyword, with at least
-- minqty in stock; onlyactive leaves out discontinued products.
INSERT INTO sys_procedure (proc_name, param_list, select_text) VALUES ('stock_query',
'@keyword nvarchar(40), @minqty int, @onlyactive bit',
'SELECT p.prod_no, p.prod_name, p.spec, p.unit, p.stock_qty, p.safety_qty, p.price, p.discontinued
   FROM product p
  WHERE (coalesce(:keyword, '''') = ''''
         OR p.prod_no LIKE ''%'' || :keyword || ''%'' OR p.prod_name LIKE ''%'' || :keyword || ''%'')
    AND p.stock_qty >= coalesce(:minqty, 0)
    AND (coalesce(:onlyactive, 0) = 0 OR p.discontinued = 0)
  ORDER BY p.prod_no');

-- 客戶銷售統計: order count and total per customer whose number or name contains
-- custname, with a total of at least minamount; approvedonly counts approved orders only.
INSERT INTO sys_procedure (proc_name, param_list, select_text) VALUES ('sales_by_customer',
'@custname nvarchar(40), @minamount money, @approvedonly bit',
'SELECT c.cust_no, c.cust_name, count(o.order_no) AS order_count,
        round(coalesce(sum(o.total_amount), 0), 2) AS total_amount
   FROM customer c
   JOIN sales_order o ON o.cust_no = c.cust_no
  WHERE (coalesce(:custname, '''') = ''''
         OR c.cust_no LIKE ''%'' || :custname || ''%'' OR c.cust_name LIKE ''%'' || :custname || ''%'')
    AND (coalesce(:approvedonly, 0) = 0 OR o."Auditing" = 1)
  GROUP BY c.cust_no, c.cust_name
 HAVING coalesce(sum(o.total_amount), 0) >= coalesce(:minamount, 0)
  ORDER BY c.cust_no');

-- 已審核銷售訂單 reads the approved orders a page at a time, in order-number order.
CREATE INDEX ix_sales_order_auditing ON sales_order ("Auditing", order_no);
